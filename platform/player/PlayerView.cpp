#include "platform/player/PlayerView.h"

#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include "platform/player/WebFiles.h"

namespace player {
namespace {

constexpr char kScheme[] = "quillon-player";
constexpr char kHost[] = "player";
// The page's console lines for the program start with this marker (page.html).
const QString kBridge = QStringLiteral("\u0001quillon ");

bool IsOurs(const QUrl& url) { return url.scheme() == kScheme && url.host() == kHost; }

bool IsMovie(const QByteArray& bytes) {
  return bytes.size() >= 8 && (bytes.startsWith("FWS") || bytes.startsWith("CWS"));
}

void Reply(QWebEngineUrlRequestJob* job, const QByteArray& mimeType, const QByteArray& data) {
  auto* buffer = new QBuffer(job);
  buffer->setData(data);
  buffer->open(QIODevice::ReadOnly);
  job->reply(mimeType, buffer);
}

QByteArray Unowned(std::span<const unsigned char> bytes) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size()));
}

void AddChromiumFlag(const QByteArray& flag) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.split(' ').contains(flag)) return;
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? flag : flags + ' ' + flag);
}

}  // namespace

void PrepareProcess() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
  // The emulator draws into a canvas; the GPU process only adds a dependency on drivers.
  AddChromiumFlag("--disable-gpu");
  // The web engine's own sandbox refuses to start under root.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Serves the page, the emulator's files, the movie being played and an empty progress movie;
// anything else on the player's address is refused.
class PlayerScheme : public QWebEngineUrlSchemeHandler {
 public:
  explicit PlayerScheme(PlayerView* owner) : QWebEngineUrlSchemeHandler(owner), owner_(owner) {}

  void SetMovie(const QByteArray& movie, const QString& path) {
    movie_ = movie;
    moviePath_ = path;
  }

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    const QString path = url.path();
    if (job->requestMethod() != "GET" || !IsOurs(url)) {
      Refuse(job);
    } else if (path == moviePath_) {
      Reply(job, "application/x-shockwave-flash", movie_);
    } else if (path.endsWith(QLatin1String("/percent.swf"))) {
      Reply(job, "application/x-shockwave-flash", Unowned(EmptyMovie()));
    } else if (auto file = FindWebFile(path.toStdString())) {
      Reply(job, file->mimeType, Unowned(file->bytes));
    } else {
      Refuse(job);
    }
  }

 private:
  void Refuse(QWebEngineUrlRequestJob* job) {
    owner_->Refuse();
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  }

  PlayerView* owner_;
  QByteArray movie_;
  QString moviePath_;
};

// Lets only the player's own address through.
class PlayerGuard : public QWebEngineUrlRequestInterceptor {
 public:
  explicit PlayerGuard(PlayerView* owner) : QWebEngineUrlRequestInterceptor(owner), owner_(owner) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (IsOurs(info.requestUrl())) return;
    info.block(true);
    owner_->Refuse();
  }

 private:
  PlayerView* owner_;
};

// A page for a window the movie asks for: it is never shown; its first address is handed to
// the player as a link and the page goes away.
class LinkCatcher : public QWebEnginePage {
 public:
  LinkCatcher(QWebEngineProfile* profile, PlayerView* owner,
              std::function<void(const QString&)> open)
      : QWebEnginePage(profile, owner), open_(std::move(open)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (open_) std::exchange(open_, nullptr)(url.toString());
    deleteLater();
    return false;
  }

 private:
  std::function<void(const QString&)> open_;
};

class PlayerPage : public QWebEnginePage {
 public:
  PlayerPage(QWebEngineProfile* profile, PlayerView* owner)
      : QWebEnginePage(profile, owner), owner_(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (isMainFrame && type == NavigationTypeTyped && IsOurs(url) &&
        url.path() == QLatin1String("/page.html")) {
      return true;
    }
    owner_->OpenLink(url.toString());
    return false;
  }

  QWebEnginePage* createWindow(WebWindowType) override {
    return new LinkCatcher(profile(), owner_, [owner = owner_](const QString& address) {
      owner->OpenLink(address);
    });
  }

  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    if (message.startsWith(kBridge)) owner_->Report(message.mid(kBridge.size()));
  }

 private:
  PlayerView* owner_;
};

PlayerView::PlayerView(QWidget* parent) : QWidget(parent), view_(new QWebEngineView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  // A profile of its own, kept in memory only, that knows the player's address and nothing
  // else.
  auto* profile = new QWebEngineProfile(this);
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  scheme_ = new PlayerScheme(this);
  profile->installUrlSchemeHandler(kScheme, scheme_);
  profile->setUrlRequestInterceptor(new PlayerGuard(this));

  page_ = new PlayerPage(profile, this);
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  page_->setBackgroundColor(Qt::black);
  view_->setPage(page_);
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (!ok) Fail(tr("The player page did not load"));
  });
}

PlayerView::~PlayerView() {
  // The page goes before its profile.
  delete view_;
  view_ = nullptr;
  delete page_;
  page_ = nullptr;
}

void PlayerView::Play(const QString& moviePath, const QString& parameters) {
  QFile file(moviePath);
  if (!file.open(QIODevice::ReadOnly)) {
    generation_++;
    ready_ = false;
    failed_ = false;
    Fail(tr("Can't read the movie %1: %2").arg(moviePath, file.errorString()));
    return;
  }
  PlayData(file.readAll(), parameters);
}

void PlayerView::PlayData(const QByteArray& movie, const QString& parameters) {
  generation_++;
  ready_ = false;
  failed_ = false;
  if (!IsMovie(movie)) {
    Fail(tr("This is not a Flash movie"));
    return;
  }
  const QString name = QStringLiteral("movie-%1.swf").arg(generation_);
  scheme_->SetMovie(movie, "/" + name);
  QUrlQuery query;
  query.addQueryItem("movie", name);
  query.addQueryItem("parameters", QString(QUrl::toPercentEncoding(parameters)));
  pageUrl_ = QUrl(QStringLiteral("%1://%2/page.html").arg(kScheme, kHost));
  pageUrl_.setQuery(query);
  page_->load(pageUrl_);
}

bool PlayerView::IsReady() const { return ready_; }
int PlayerView::RefusedRequests() const { return refused_.load(); }

void PlayerView::Refuse() { refused_++; }

void PlayerView::Fail(const QString& reason) {
  if (failed_) return;
  failed_ = true;
  emit failed(reason);
}

void PlayerView::OpenLink(const QString& address) {
  Refuse();
  if (address.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
    emit message(address);
    return;
  }
  const QUrl url = pageUrl_.resolved(QUrl(address));
  const QString scheme = url.scheme().toLower();
  if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    QDesktopServices::openUrl(url);
  }
}

void PlayerView::Report(const QString& json) {
  const QJsonObject report = QJsonDocument::fromJson(json.toUtf8()).object();
  const QString kind = report.value("kind").toString();
  if (kind == "ready") {
    if (ready_ || failed_) return;
    ready_ = true;
    emit ready();
  } else if (kind == "failed") {
    Fail(tr("The movie can't be played: %1").arg(report.value("reason").toString()));
  } else if (kind == "open") {
    OpenLink(report.value("url").toString());
  } else if (kind == "fscommand") {
    emit message(QStringLiteral("FSCommand %1 %2")
                     .arg(report.value("command").toString(), report.value("args").toString()));
  }
}

}  // namespace player
