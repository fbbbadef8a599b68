#include "features/app_update/data/datasources/update_remote_ds.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>

#include "features/app_update/data/models/update_info_model.h"
#include "features/app_update/data/update_server.h"
#include "platform/loaded_library.h"
#include "platform/str_cat.h"

namespace klemvora {

std::string updateManifestUrl() { return updateServerBaseUrl() + "/updates/version.json"; }

namespace {

constexpr gsize kReadChunk = 64 * 1024;

// libsoup and the libraries it brings (Kerberos, a proxy resolver, HTTP/2,
// SQLite for its own caches) cost start-up several milliseconds and a
// megabyte and a half of memory, for a check that runs only once the first
// page is shown. So the application does not link it: the first fetch
// loads it, and every call goes through this table.
struct Soup {
  decltype(&soup_session_new_with_options) sessionNewWithOptions;
  decltype(&soup_session_abort) sessionAbort;
  decltype(&soup_session_send_async) sessionSendAsync;
  decltype(&soup_session_send_finish) sessionSendFinish;
  decltype(&soup_message_new) messageNew;
  decltype(&soup_message_add_flags) messageAddFlags;
  decltype(&soup_message_get_status) messageGetStatus;
  decltype(&soup_message_get_response_headers) messageGetResponseHeaders;
  decltype(&soup_message_headers_get_content_length) headersGetContentLength;
};

constexpr const char* kSoupLibrary = "libsoup-3.0.so.0";

// Loads libsoup once, on whichever thread asks first (the others wait for
// it), and keeps it for the rest of the process.
const LibraryTable<Soup>& loadSoup() {
  static const LibraryTable<Soup> load = loadTable<Soup>(kSoupLibrary, [](LoadedLibrary& library, Soup& soup) {
    library.find("soup_session_new_with_options", soup.sessionNewWithOptions);
    library.find("soup_session_abort", soup.sessionAbort);
    library.find("soup_session_send_async", soup.sessionSendAsync);
    library.find("soup_session_send_finish", soup.sessionSendFinish);
    library.find("soup_message_new", soup.messageNew);
    library.find("soup_message_add_flags", soup.messageAddFlags);
    library.find("soup_message_get_status", soup.messageGetStatus);
    library.find("soup_message_get_response_headers", soup.messageGetResponseHeaders);
    library.find("soup_message_headers_get_content_length", soup.headersGetContentLength);
  });
  return load;
}

// One fetch, from the request to the settled promise. It owns the session,
// the message and the body stream, and deletes itself once it has settled
// the promise and its last callback has come back.
class ManifestFetch {
 public:
  ManifestFetch(const Soup& soup, const std::string& url, UpdateFetchLimits limits,
                Promise<std::optional<UpdateInfo>> promise)
      : soup_(soup), limits_(limits), promise_(std::move(promise)) {
    // The socket time-out backs up our own deadline; the session verifies
    // TLS certificates against the system's store unless told otherwise.
    const guint seconds = static_cast<guint>((limits.timeout.count() + 999) / 1000);
    session_ = soup_.sessionNewWithOptions("timeout", seconds, "user-agent", "Klemvora", nullptr);
    message_ = soup_.messageNew("GET", url.c_str());
    cancellable_ = g_cancellable_new();
  }

  ~ManifestFetch() {
    if (deadline_ != 0) g_source_remove(deadline_);
    if (body_ != nullptr) g_object_unref(body_);
    if (message_ != nullptr) g_object_unref(message_);
    // Closes the connection, whatever state the exchange ended in.
    soup_.sessionAbort(session_);
    g_object_unref(session_);
    g_object_unref(cancellable_);
  }

  ManifestFetch(const ManifestFetch&) = delete;
  ManifestFetch& operator=(const ManifestFetch&) = delete;

  void start() {
    if (message_ == nullptr) {
      fail("the manifest address cannot be parsed");
      delete this;
      return;
    }
    soup_.messageAddFlags(message_, SOUP_MESSAGE_NO_REDIRECT);
    deadline_ = g_timeout_add(static_cast<guint>(limits_.timeout.count()), &ManifestFetch::onDeadline, this);
    soup_.sessionSendAsync(session_, message_, G_PRIORITY_DEFAULT, cancellable_, &ManifestFetch::onSent, this);
  }

 private:
  static gboolean onDeadline(gpointer data) {
    auto* self = static_cast<ManifestFetch*>(data);
    self->deadline_ = 0;
    self->fail("the server did not answer in time");
    // The pending callback comes back cancelled and ends the fetch.
    g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }

  static void onSent(GObject*, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<ManifestFetch*>(data);
    GError* error = nullptr;
    self->body_ = self->soup_.sessionSendFinish(self->session_, result, &error);
    if (self->body_ == nullptr) {
      self->fail(strCat("no answer: ", error != nullptr ? error->message : "unknown"));
      g_clear_error(&error);
      delete self;
      return;
    }
    if (self->promise_.settled()) {
      delete self;
      return;
    }
    if (self->soup_.messageGetStatus(self->message_) != SOUP_STATUS_OK) {
      self->promise_.resolve(std::nullopt);
      delete self;
      return;
    }
    const goffset declared =
        self->soup_.headersGetContentLength(self->soup_.messageGetResponseHeaders(self->message_));
    if (declared > static_cast<goffset>(self->limits_.maxBodyBytes)) {
      self->fail("the manifest is too large");
      delete self;
      return;
    }
    self->readMore();
  }

  void readMore() {
    g_input_stream_read_bytes_async(body_, kReadChunk, G_PRIORITY_DEFAULT, cancellable_, &ManifestFetch::onRead,
                                    this);
  }

  static void onRead(GObject*, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<ManifestFetch*>(data);
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(self->body_, result, &error);
    if (chunk == nullptr) {
      self->fail(strCat("the manifest could not be read: ", error != nullptr ? error->message : "unknown"));
      g_clear_error(&error);
      delete self;
      return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size > 0 && !self->promise_.settled()) {
      if (self->text_.size() + size > self->limits_.maxBodyBytes) {
        g_bytes_unref(chunk);
        self->fail("the manifest is too large");
        delete self;
        return;
      }
      self->text_.append(bytes, size);
    }
    g_bytes_unref(chunk);
    if (self->promise_.settled()) {
      delete self;
      return;
    }
    if (size > 0) {
      self->readMore();
      return;
    }
    try {
      self->promise_.resolve(parseUpdateManifest(self->text_));
    } catch (...) {
      self->promise_.reject(std::current_exception());
    }
    delete self;
  }

  // The first outcome wins; a later one (the cancelled callback after the
  // deadline) changes nothing.
  void fail(const std::string& why) {
    promise_.reject(std::make_exception_ptr(UpdateFetchError("update check: " + why)));
  }

  const Soup& soup_;
  UpdateFetchLimits limits_;
  Promise<std::optional<UpdateInfo>> promise_;
  SoupSession* session_ = nullptr;
  SoupMessage* message_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  GInputStream* body_ = nullptr;
  guint deadline_ = 0;
  std::string text_;
};

// A fetch waiting for libsoup to be loaded.
struct PendingFetch {
  std::string url;
  UpdateFetchLimits limits;
  Promise<std::optional<UpdateInfo>> promise;
};

}  // namespace

Future<std::optional<UpdateInfo>> HttpUpdateRemoteDataSource::fetchLatest() {
  auto* pending = new PendingFetch{manifestUrl_, limits_, {}};
  Future<std::optional<UpdateInfo>> future = pending->promise.future();
  // Loading libsoup holds the dynamic loader's lock for milliseconds, and the
  // first check comes while the first page may still be loading its data: a
  // thread loads it, and the fetch goes on on the main loop.
  g_thread_unref(g_thread_new("update-check", [](gpointer data) -> gpointer {
    (void)loadSoup();
    g_idle_add([](gpointer data) -> gboolean {
      std::unique_ptr<PendingFetch> fetch(static_cast<PendingFetch*>(data));
      const LibraryTable<Soup>& load = loadSoup();
      if (!load.failure.empty()) {
        fetch->promise.reject(
            std::make_exception_ptr(UpdateFetchError("update check: the network library: " + load.failure)));
      } else {
        (new ManifestFetch(load.table, fetch->url, fetch->limits, fetch->promise))->start();
      }
      return G_SOURCE_REMOVE;
    }, data);
    return nullptr;
  }, pending));
  return future;
}

}  // namespace klemvora
