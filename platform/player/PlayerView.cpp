#include "platform/player/PlayerView.h"

#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/player/WebFiles.h"

namespace player {
namespace {

constexpr char kScheme[] = "quillon-player";
constexpr char kHost[] = "player";
// The page's script (player.js) writes its console lines for the program with this marker.
const QString kBridge = QStringLiteral("\u0001quillon ");

int emulatorDelayMs = 0;  // DelayEmulatorFilesForTests: the next emulator file comes this much later

bool IsOurs(const QUrl& url) { return url.scheme() == kScheme && url.host() == kHost; }

bool IsMovie(const QByteArray& bytes) {
  return bytes.size() >= 8 &&
         (bytes.startsWith("FWS") || bytes.startsWith("CWS") || bytes.startsWith("ZWS"));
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

// How long, in ms, a thread has waited for a processor while it could run: the second figure
// of its schedstat file (0 where the kernel keeps none).
qint64 KeptWaitingMs(const QString& schedstat) {
  QFile file(schedstat);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> figures = file.readAll().simplified().split(' ');
  return figures.size() >= 2 ? figures[1].toLongLong() / 1000000 : 0;
}

void AddChromiumFlag(const QByteArray& flag) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.split(' ').contains(flag)) return;
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? flag : flags + ' ' + flag);
}

}  // namespace

namespace {

// The toolkit's and the web engine's own words on standard error (its sandbox, its graphics
// set-up, its settings, a platform's limits) say nothing to the user of the program: only
// critical ones pass, unless QUILLON_WEB_ENGINE_LOG asks for all of them.
QtMessageHandler toolkitMessages = nullptr;
void QuietToolkitMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  if (toolkitMessages) {
    toolkitMessages(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
}

}  // namespace

bool WebEngineLogAsked() {
  const QByteArray asked = qgetenv("QUILLON_WEB_ENGINE_LOG");
  return !asked.isEmpty() && asked != "0";
}

void DelayEmulatorFilesForTests(int ms) { emulatorDelayMs = ms; }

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
  if (!WebEngineLogAsked()) {
    // Its own log lines too (the engine's processes write them to standard error themselves).
    AddChromiumFlag("--log-level=3");
    toolkitMessages = qInstallMessageHandler(QuietToolkitMessages);
  }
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
      if (emulatorDelayMs > 0 && path.startsWith(QLatin1String("/ruffle/"))) {
        QTimer::singleShot(std::exchange(emulatorDelayMs, 0), job,
                           [job, file] { Reply(job, file->mimeType, Unowned(file->bytes)); });
        return;
      }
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
                                const QString& source) override {
    if (message.startsWith(kBridge) && QUrl(source).path() == QLatin1String("/player.js") &&
        IsOurs(QUrl(source))) {
      owner_->Report(message.mid(kBridge.size()));
    }
  }

 private:
  PlayerView* owner_;
};

PlayerView::PlayerView(QWidget* parent) : QWidget(parent), view_(new QWebEngineView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setFocusProxy(view_);  // keys reach the movie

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
  // Addresses of schemes the web engine does not know (mailto:, ...) come to
  // acceptNavigationRequest like any other, instead of going to the desktop by the engine's
  // own rules; the page refuses them all.
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
  page_->setBackgroundColor(Qt::black);
  view_->setPage(page_);
  // Only the page itself failing counts: a refused navigation ends as a failed load too.
  connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.url() == pageUrl_) {
      preparing_ = false;
      Fail(tr("The player page did not load: %1").arg(info.errorString()));
    }
  });
  connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
    // A page already given up for not answering has ended before.
    if (!pageUrl_.isEmpty()) PageEnded(tr("The movie ended: the player's page closed unexpectedly"));
  });
  // A page is asked for an answer every second while it is loaded: one that is slow to load
  // answers in between, one whose process stopped or is stuck in a script does not.
  asking_ = new QTimer(this);
  asking_->setInterval(1000);
  connect(asking_, &QTimer::timeout, this, &PlayerView::Ask);
}

PlayerView::~PlayerView() {
  page_->disconnect(this);
  // The pages (the player's and any window the movie asked for) go before their profile.
  delete view_;
  view_ = nullptr;
  qDeleteAll(findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly));
  page_ = nullptr;
}

void PlayerView::Play(const QString& moviePath, const QString& parameters) {
  QFile file(moviePath);
  if (!file.open(QIODevice::ReadOnly)) {
    Restart();
    FailLater(tr("Can't read the movie %1: %2").arg(moviePath, file.errorString()));
    return;
  }
  PlayData(file.readAll(), parameters);
}

void PlayerView::PlayData(const QByteArray& movie, const QString& parameters) {
  Restart();
  if (!IsMovie(movie)) {
    FailLater(tr("This is not a Flash movie"));
    return;
  }
  movieName_ = QStringLiteral("movie-%1.swf").arg(generation_);
  parameters_ = parameters;
  scheme_->SetMovie(movie, "/" + movieName_);
  if (prepared_) {
    PlayInPage();
  } else if (!preparing_) {
    LoadPage(movieName_, parameters);
  }
  // else the page being prepared plays the movie once it is.
}

void PlayerView::Prepare() {
  if (preparing_ || prepared_ || !pageUrl_.isEmpty()) return;
  LoadPage(QString(), QString());
}

void PlayerView::Stop() {
  Restart();
  if (prepared_) {
    page_->runJavaScript(QStringLiteral("window.quillonStop()"));
  } else if (!preparing_ && !pageUrl_.isEmpty()) {
    // The page was loading a movie of its own: only another page ends it.
    LoadPage(QString(), QString());
  }
}

void PlayerView::LoadPage(const QString& movieName, const QString& parameters) {
  QUrlQuery query;
  if (!movieName.isEmpty()) {
    query.addQueryItem("movie", movieName);
    query.addQueryItem("parameters", QString(QUrl::toPercentEncoding(parameters)));
  }
  pageUrl_ = QUrl(QStringLiteral("%1://%2/page.html").arg(kScheme, kHost));
  pageUrl_.setQuery(query);
  preparing_ = movieName.isEmpty();
  prepared_ = false;
  page_->load(pageUrl_);
  asking_->start();
}

void PlayerView::PlayInPage() {
  const auto quoted = [](const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  };
  page_->runJavaScript(QStringLiteral("window.quillonPlay(%1, %2)").arg(quoted(movieName_), quoted(parameters_)));
}

void PlayerView::Restart() {
  generation_++;
  movieName_.clear();
  parameters_.clear();
  ready_ = false;
  failed_ = false;
}

void PlayerView::PageEnded(const QString& reason) {
  asking_->stop();
  askedPid_ = 0;
  preparing_ = false;
  prepared_ = false;
  ready_ = false;
  pageUrl_.clear();
  if (!movieName_.isEmpty()) Fail(reason);
  emit pageEnded();
}

void PlayerView::Ask() {
  if (pageUrl_.isEmpty()) return;
  const qint64 pid = page_->renderProcessPid();
  // The time the threads that ask and answer waited for a processor: the page's main thread,
  // which runs its scripts, and this one, which asks and takes the answers.
  const auto keptWaiting = [pid] {
    return pid > 0 ? KeptWaitingMs(QStringLiteral("/proc/%1/schedstat").arg(pid)) +
                         KeptWaitingMs(QStringLiteral("/proc/thread-self/schedstat"))
                   : 0;
  };
  const auto answered = [this, keptWaiting] {
    quiet_.start();
    keptWaitingAtQuiet_ = keptWaiting();
  };
  if (pid != askedPid_) {
    // A process that has not started yet, or a new one, has not been asked anything yet.
    askedPid_ = pid;
    answered();
  }
  if (pid <= 0) return;
  if (quiet_.elapsed() - std::max<qint64>(keptWaiting() - keptWaitingAtQuiet_, 0) >= kPageAnswerMs) {
    PageEnded(tr("The movie can't be shown: the player's page stopped answering"));
    return;
  }
  // The page is deleted before the widget, and an unanswered question's callback comes then.
  page_->runJavaScript(QStringLiteral("1"), [this, pid, answered](const QVariant& answer) {
    if (answer.toInt() == 1 && pid == askedPid_) answered();
  });
}

bool PlayerView::IsReady() const { return ready_; }
bool PlayerView::IsPrepared() const { return prepared_; }
int PlayerView::RefusedRequests() const { return refused_.load(); }

void PlayerView::Refuse() { refused_++; }

void PlayerView::FailLater(const QString& reason) {
  QMetaObject::invokeMethod(
      this,
      [this, reason, generation = generation_] {
        if (generation == generation_) Fail(reason);
      },
      Qt::QueuedConnection);
}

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
  if (pageUrl_.isEmpty()) return;  // a page given up for not answering
  const QJsonObject report = QJsonDocument::fromJson(json.toUtf8()).object();
  const QString kind = report.value("kind").toString();
  if (kind == "prepared") {
    if (prepared_) return;
    preparing_ = false;
    prepared_ = true;
    emit prepared();
    if (!movieName_.isEmpty()) PlayInPage();  // a Play that came while the page was prepared
    return;
  }
  if (kind == "failed" && preparing_) {
    // The page could not prepare: a movie waiting for it loads a page of its own.
    preparing_ = false;
    if (!movieName_.isEmpty()) LoadPage(movieName_, parameters_);
    return;
  }
  if (report.value("movie").toString() != movieName_) return;  // an earlier movie's page
  if (kind == "ready") {
    if (ready_ || failed_) return;
    ready_ = true;
    // A page that has played a movie has its emulator loaded: the next movie plays in it.
    if (!prepared_) {
      prepared_ = true;
      emit prepared();
    }
    emit ready();
  } else if (kind == "failed") {
    if (ready_) return;  // a playing movie goes on
    Fail(tr("The movie can't be played: %1").arg(report.value("reason").toString()));
  } else if (kind == "open") {
    OpenLink(report.value("url").toString());
  } else if (kind == "script") {
    // Something the page's content policy refused: a javascript: address opened in the page
    // itself is reported by its first 40 characters.
    Refuse();
    const QString sample = report.value("sample").toString();
    if (sample.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) emit message(sample);
  } else if (kind == "fscommand") {
    emit message(QStringLiteral("FSCommand %1 %2")
                     .arg(report.value("command").toString(), report.value("args").toString()));
  }
}

}  // namespace player
