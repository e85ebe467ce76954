#include "platform/player/PlayerView.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace player {

void PrepareProcess() {}

PlayerView::PlayerView(QWidget* parent) : QWidget(parent), view_(new QWebEngineView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

PlayerView::~PlayerView() = default;

void PlayerView::Play(const QString& moviePath, const QString& parameters) {
  (void)moviePath;
  (void)parameters;
  emit failed("the player is not built yet");
}

void PlayerView::PlayData(const QByteArray& movie, const QString& parameters) {
  (void)movie;
  (void)parameters;
  emit failed("the player is not built yet");
}

bool PlayerView::IsReady() const { return ready_; }
int PlayerView::RefusedRequests() const { return refused_; }

}  // namespace player
