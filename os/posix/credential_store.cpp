// The credential store on the Secret Service (libsecret): one item per
// (service, account) in the default collection, under a schema of our own.
#include "os/credential_store.h"

#include <string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <libsecret/secret.h>

#include "os/utf8.h"

namespace quarn::os {
namespace {

// Long enough for the user to answer the system's keyring unlock prompt; a
// store that has not answered by then is not coming back, and the calling
// window is held up meanwhile.
constexpr std::chrono::milliseconds kDefaultAnswerLimit{30000};
// After cancelling, how long the store gets to hand the call back.
constexpr gint64 kCancelGraceUs = 2 * G_USEC_PER_SEC;

std::atomic<std::int64_t> answer_limit_override_ms{0};

gint64 answer_limit_us() {
  const std::int64_t override_ms = answer_limit_override_ms.load();
  return (override_ms > 0 ? override_ms : kDefaultAnswerLimit.count()) * 1000;
}

const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "app.quarn.Credential";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

std::string detail_of(GError* error) {
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

Error unreachable(std::string detail) { return error(std::string(kCredentialStoreUnreachable) + detail); }
Error failure(std::string detail) { return error(std::string(kCredentialStoreFailure) + detail); }

// One conversation with the store on a private main context, so waiting never
// runs the caller's event loop; every wait shares one deadline.
class StoreSession {
 public:
  StoreSession()
      : context_(g_main_context_new()),
        cancellable_(g_cancellable_new()),
        deadline_(g_get_monotonic_time() + answer_limit_us()) {
    g_main_context_push_thread_default(context_);
  }
  ~StoreSession() {
    g_main_context_pop_thread_default(context_);
    // An abandoned call may still complete into the context: leave it be.
    if (!abandoned_) g_main_context_unref(context_);
    g_object_unref(cancellable_);
  }
  StoreSession(const StoreSession&) = delete;
  StoreSession& operator=(const StoreSession&) = delete;

  using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  // Starts one asynchronous call and waits for its result (owned by the caller).
  // Null when the deadline passed: the call was cancelled.
  GAsyncResult* wait(const Start& start) {
    if (timed_out_) return nullptr;
    auto* slot = new GAsyncResult*(nullptr);  // leaked if the call is abandoned
    start(cancellable_, &StoreSession::on_ready, slot);
    gint64 grace_end = 0;
    while (*slot == nullptr) {
      const gint64 now = g_get_monotonic_time();
      if (!timed_out_ && now >= deadline_) {
        timed_out_ = true;
        g_cancellable_cancel(cancellable_);
        grace_end = now + kCancelGraceUs;
      }
      if (timed_out_ && now >= grace_end) {
        abandoned_ = true;
        return nullptr;
      }
      const gint64 wake = timed_out_ ? grace_end : deadline_;
      GSource* timer = g_timeout_source_new(static_cast<guint>((wake - now + 999) / 1000));
      g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(timer, context_);
      g_main_context_iteration(context_, TRUE);
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    GAsyncResult* result = *slot;
    delete slot;
    if (timed_out_) {
      g_object_unref(result);
      return nullptr;
    }
    return result;
  }

  bool timed_out() const { return timed_out_; }

 private:
  static void on_ready(GObject*, GAsyncResult* result, gpointer slot) {
    *static_cast<GAsyncResult**>(slot) = G_ASYNC_RESULT(g_object_ref(result));
  }

  GMainContext* context_;
  GCancellable* cancellable_;
  gint64 deadline_;
  bool timed_out_ = false;
  bool abandoned_ = false;
};

constexpr const char* kNoAnswer = "the secret service did not answer in time";

// The Secret Service with an open session; failing here means the store cannot be reached.
Result<SecretService*> connect(StoreSession& session) {
  GAsyncResult* result = session.wait([](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, c, cb, d);
  });
  if (result == nullptr) return unreachable(kNoAnswer);
  GError* err = nullptr;
  SecretService* service = secret_service_get_finish(result, &err);
  g_object_unref(result);
  if (service == nullptr) return unreachable(detail_of(err));
  return service;
}

// D-Bus strings carry neither NUL nor broken UTF-8; refusing them keeps one
// pair from silently matching another's entry.
Status check_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos || !is_valid_utf8(name)) {
    return failure("service and account names must be text without NUL characters");
  }
  return ok_status();
}

class Attributes {
 public:
  Attributes(std::string_view service, std::string_view account)
      : service_(service), account_(account), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
    g_hash_table_insert(table_, const_cast<char*>("account"), account_.data());
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* table() const { return table_; }

 private:
  std::string service_;
  std::string account_;
  GHashTable* table_;
};

// Every item of the pair, unlocked where the store can (it may prompt the user).
Result<GList*> find_items(StoreSession& session, SecretService* service, const Attributes& attributes,
                          SecretSearchFlags flags) {
  GAsyncResult* result = session.wait([&](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    secret_service_search(service, credential_schema(), attributes.table(),
                          static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), c, cb,
                          d);
  });
  if (result == nullptr) return failure(kNoAnswer);
  GError* err = nullptr;
  GList* items = secret_service_search_finish(service, result, &err);
  g_object_unref(result);
  if (err != nullptr) return failure(detail_of(err));
  return items;
}

void free_items(GList* items) { g_list_free_full(items, g_object_unref); }

}  // namespace

StoredSecret::~StoredSecret() {
  if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
}

Status store_credential(std::string_view service_name, std::string_view account, std::string_view secret) {
  if (auto checked = check_name(service_name); !checked) return checked;
  if (auto checked = check_name(account); !checked) return checked;
  StoreSession session;
  QUARN_TRY(service, connect(session));
  const Attributes attributes(service_name, account);
  const std::string label = std::string(service_name) + ": " + std::string(account);
  // Copied into the library's wiped memory; length-counted, so NULs survive.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GAsyncResult* result = session.wait([&](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    secret_service_store(service, credential_schema(), attributes.table(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                         value, c, cb, d);
  });
  secret_value_unref(value);
  Status outcome = ok_status();
  if (result == nullptr) {
    outcome = failure(kNoAnswer);
  } else {
    GError* err = nullptr;
    if (!secret_service_store_finish(service, result, &err)) outcome = failure(detail_of(err));
    g_object_unref(result);
  }
  g_object_unref(service);
  return outcome;
}

Result<StoredSecret> read_credential(std::string_view service_name, std::string_view account) {
  if (auto checked = check_name(service_name); !checked) return std::move(checked).take_error();
  if (auto checked = check_name(account); !checked) return std::move(checked).take_error();
  StoreSession session;
  QUARN_TRY(service, connect(session));
  const Attributes attributes(service_name, account);
  auto found = find_items(session, service, attributes, SECRET_SEARCH_LOAD_SECRETS);
  g_object_unref(service);
  if (!found) return std::move(found).take_error();
  GList* items = *found;
  if (items == nullptr) return error(std::string(kCredentialNotFound));
  SecretValue* value = nullptr;
  for (GList* item = items; item != nullptr && value == nullptr; item = item->next) {
    if (!secret_item_get_locked(SECRET_ITEM(item->data))) value = secret_item_get_secret(SECRET_ITEM(item->data));
  }
  free_items(items);
  if (value == nullptr) return failure("the entry is locked");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  if (!is_valid_utf8(std::string_view(bytes, length))) {
    secret_value_unref(value);
    return error(std::string(kCredentialNotUtf8));
  }
  StoredSecret secret(std::vector<char>(bytes, bytes + length));
  secret_value_unref(value);
  return secret;
}

Status delete_credential(std::string_view service_name, std::string_view account) {
  if (auto checked = check_name(service_name); !checked) return checked;
  if (auto checked = check_name(account); !checked) return checked;
  StoreSession session;
  QUARN_TRY(service, connect(session));
  const Attributes attributes(service_name, account);
  auto found = find_items(session, service, attributes, SECRET_SEARCH_NONE);
  g_object_unref(service);
  if (!found) return std::move(found).take_error();
  GList* items = *found;
  if (items == nullptr) return error(std::string(kCredentialNotFound));
  Status outcome = ok_status();
  for (GList* item = items; item != nullptr && outcome; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) outcome = failure("the entry is locked");
  }
  for (GList* item = items; item != nullptr && outcome; item = item->next) {
    GAsyncResult* result = session.wait([&](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
      secret_item_delete(SECRET_ITEM(item->data), c, cb, d);
    });
    if (result == nullptr) {
      outcome = failure(kNoAnswer);
      break;
    }
    GError* err = nullptr;
    if (!secret_item_delete_finish(SECRET_ITEM(item->data), result, &err)) outcome = failure(detail_of(err));
    g_object_unref(result);
  }
  free_items(items);
  return outcome;
}

#if QUARN_TEST_HOOKS
namespace testing {
void set_credential_store_answer_limit(std::chrono::milliseconds limit) {
  answer_limit_override_ms.store(limit.count());
}
}  // namespace testing
#endif

}  // namespace quarn::os
