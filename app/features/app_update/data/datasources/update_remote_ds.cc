#include "features/app_update/data/datasources/update_remote_ds.h"

#include <libsoup/soup.h>

#include <memory>

#include "features/app_update/data/models/update_info_model.h"
#include "features/app_update/data/update_server.h"
#include "platform/str_cat.h"

namespace klemvora {

std::string updateManifestUrl() { return updateServerBaseUrl() + "/updates/version.json"; }

namespace {

constexpr gsize kReadChunk = 64 * 1024;

// One fetch, from the request to the settled promise. It owns the session,
// the message and the body stream, and deletes itself once it has settled
// the promise and its last callback has come back.
class ManifestFetch {
 public:
  ManifestFetch(const std::string& url, UpdateFetchLimits limits) : limits_(limits) {
    // The socket time-out backs up our own deadline; the session verifies
    // TLS certificates against the system's store unless told otherwise.
    const guint seconds = static_cast<guint>((limits.timeout.count() + 999) / 1000);
    session_ = soup_session_new_with_options("timeout", seconds, "user-agent", "Klemvora", nullptr);
    message_ = soup_message_new("GET", url.c_str());
    cancellable_ = g_cancellable_new();
  }

  ~ManifestFetch() {
    if (deadline_ != 0) g_source_remove(deadline_);
    if (body_ != nullptr) g_object_unref(body_);
    if (message_ != nullptr) g_object_unref(message_);
    // Closes the connection, whatever state the exchange ended in.
    soup_session_abort(session_);
    g_object_unref(session_);
    g_object_unref(cancellable_);
  }

  ManifestFetch(const ManifestFetch&) = delete;
  ManifestFetch& operator=(const ManifestFetch&) = delete;

  Future<std::optional<UpdateInfo>> start() {
    Future<std::optional<UpdateInfo>> future = promise_.future();
    if (message_ == nullptr) {
      fail("the manifest address cannot be parsed");
      delete this;
      return future;
    }
    soup_message_add_flags(message_, SOUP_MESSAGE_NO_REDIRECT);
    deadline_ = g_timeout_add(static_cast<guint>(limits_.timeout.count()), &ManifestFetch::onDeadline, this);
    soup_session_send_async(session_, message_, G_PRIORITY_DEFAULT, cancellable_, &ManifestFetch::onSent, this);
    return future;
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
    self->body_ = soup_session_send_finish(self->session_, result, &error);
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
    if (soup_message_get_status(self->message_) != SOUP_STATUS_OK) {
      self->promise_.resolve(std::nullopt);
      delete self;
      return;
    }
    const goffset declared =
        soup_message_headers_get_content_length(soup_message_get_response_headers(self->message_));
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

  UpdateFetchLimits limits_;
  Promise<std::optional<UpdateInfo>> promise_;
  SoupSession* session_ = nullptr;
  SoupMessage* message_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  GInputStream* body_ = nullptr;
  guint deadline_ = 0;
  std::string text_;
};

}  // namespace

Future<std::optional<UpdateInfo>> HttpUpdateRemoteDataSource::fetchLatest() {
  return (new ManifestFetch(manifestUrl_, limits_))->start();
}

}  // namespace klemvora
