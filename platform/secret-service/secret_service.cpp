#include "platform/secret-service/secret_service.h"

#include <libsecret/secret.h>

#include <optional>

namespace tavrin::platform::secret_service {
namespace {

// Owns one GLib reference and drops it at scope end.
template <class T, void (*Release)(gpointer)>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* object) : object_(object) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() {
    if (object_ != nullptr) Release(object_);
  }
  [[nodiscard]] T* get() const { return object_; }

 private:
  T* object_ = nullptr;
};

void release_table(gpointer table) { g_hash_table_unref(static_cast<GHashTable*>(table)); }

using ObjectRef = GRef<GObject, g_object_unref>;
using TableRef = GRef<GHashTable, release_table>;
using ValueRef = GRef<SecretValue, secret_value_unref>;

std::string error_text(const GError* error) {
  if (error == nullptr) return "no error was given";
  return std::string(g_quark_to_string(error->domain)) + " " + std::to_string(error->code) + ": " +
         (error->message != nullptr ? error->message : "");
}

// Runs one asynchronous libsecret call to its end on a private main context
// of the calling thread; a timer on that context cancels the call when
// `limit` passes, so the wait is bounded. `start` begins the call with the
// cancellable and the ready callback; `finish` takes the result.
template <class Start, class Finish>
void run_bounded(std::chrono::milliseconds limit, const Start& start, const Finish& finish) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        g_cancellable_cancel(static_cast<GCancellable*>(data));
        return G_SOURCE_REMOVE;
      },
      cancellable, nullptr);
  g_source_attach(timer, context);

  GAsyncResult* result = nullptr;
  start(cancellable, +[](GObject*, GAsyncResult* ready, gpointer data) {
    *static_cast<GAsyncResult**>(data) = G_ASYNC_RESULT(g_object_ref(ready));
  }, static_cast<gpointer>(&result));
  while (result == nullptr) g_main_context_iteration(context, TRUE);
  finish(result, g_cancellable_is_cancelled(cancellable) != FALSE);

  g_object_unref(result);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_object_unref(cancellable);
  // Let whatever the call left queued on the context run before it goes.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

Failure call_failure(std::string_view call, const GError* error, bool timed_out) {
  if (timed_out) return Failure{"timed_out", std::string(call) + " did not finish within its time limit"};
  return Failure{"refused", std::string(call) + " failed: " + error_text(error)};
}

}  // namespace

struct SecretService::State {
  State(::SecretService* service, SecretSchema* schema, std::chrono::milliseconds limit)
      : service(service), schema(schema), limit(limit) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    g_object_unref(service);
    secret_schema_unref(schema);
  }

  ::SecretService* service;
  SecretSchema* schema;
  std::chrono::milliseconds limit;

  [[nodiscard]] GHashTable* attribute_table(const Attributes& attributes) const {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    for (const auto& [name, value] : attributes) {
      g_hash_table_replace(table, g_strndup(name.data(), name.size()), g_strndup(value.data(), value.size()));
    }
    return table;
  }
};

SecretService::SecretService(std::unique_ptr<State> state) : state_(std::move(state)) {}
SecretService::SecretService(SecretService&&) noexcept = default;
SecretService& SecretService::operator=(SecretService&&) noexcept = default;
SecretService::~SecretService() = default;

Expected<SecretService> SecretService::connect(std::string schema_name, std::vector<std::string> attribute_names,
                                               std::chrono::milliseconds connect_limit,
                                               std::chrono::milliseconds call_limit) {
  ::SecretService* service = nullptr;
  std::optional<Failure> failure;
  run_bounded(
      connect_limit,
      [](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, ready, data);
      },
      [&](GAsyncResult* result, bool timed_out) {
        GError* error = nullptr;
        service = secret_service_get_finish(result, &error);
        if (service == nullptr) {
          failure = timed_out ? call_failure("reaching the Secret Service", error, true)
                              : Failure{"unavailable", "the Secret Service did not answer: " + error_text(error)};
        }
        if (error != nullptr) g_error_free(error);
      });
  if (failure) return fail(*std::move(failure));
  ObjectRef service_ref(G_OBJECT(service));

  // The collection proxy is checked and dropped inside the call, while the
  // private context that its signal subscriptions belong to still runs.
  run_bounded(
      connect_limit,
      [service](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, ready,
                                    data);
      },
      [&](GAsyncResult* result, bool timed_out) {
        GError* error = nullptr;
        SecretCollection* collection = secret_collection_for_alias_finish(result, &error);
        if (error != nullptr) {
          failure = call_failure("finding the default collection", error, timed_out);
          g_error_free(error);
        } else if (collection == nullptr) {
          failure = Failure{"locked", "the Secret Service has no default collection"};
        } else if (secret_collection_get_locked(collection)) {
          failure = Failure{"locked", "the default collection of the Secret Service is locked"};
        }
        if (collection != nullptr) g_object_unref(collection);
      });
  if (failure) return fail(*std::move(failure));

  GHashTable* names = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
  for (const std::string& name : attribute_names) {
    g_hash_table_replace(names, g_strdup(name.c_str()), GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
  }
  SecretSchema* schema = secret_schema_newv(schema_name.c_str(), SECRET_SCHEMA_NONE, names);
  g_hash_table_unref(names);
  g_object_ref(service);  // the state's own reference
  return SecretService(std::make_unique<State>(service, schema, call_limit));
}

Expected<void> SecretService::store(const Attributes& attributes, std::string_view label,
                                    std::span<const std::uint8_t> value) const {
  TableRef table(state_->attribute_table(attributes));
  // secret_value_new copies the bytes into libsecret's own wiped memory.
  ValueRef secret(secret_value_new(reinterpret_cast<const gchar*>(value.data()), static_cast<gssize>(value.size()),
                                   "application/octet-stream"));
  const std::string label_text(label);
  std::optional<Failure> failure;
  run_bounded(
      state_->limit,
      [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_service_store(state_->service, state_->schema, table.get(), SECRET_COLLECTION_DEFAULT,
                             label_text.c_str(), secret.get(), cancellable, ready, data);
      },
      [&](GAsyncResult* result, bool timed_out) {
        GError* error = nullptr;
        if (!secret_service_store_finish(state_->service, result, &error)) {
          failure = call_failure("storing the item", error, timed_out);
        }
        if (error != nullptr) g_error_free(error);
      });
  if (failure) return fail(*std::move(failure));
  return ok();
}

Expected<bool> SecretService::lookup(const Attributes& attributes,
                                     const std::function<void(std::span<const std::uint8_t>)>& take) const {
  TableRef table(state_->attribute_table(attributes));
  SecretValue* found = nullptr;
  std::optional<Failure> failure;
  run_bounded(
      state_->limit,
      [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_service_lookup(state_->service, state_->schema, table.get(), cancellable, ready, data);
      },
      [&](GAsyncResult* result, bool timed_out) {
        GError* error = nullptr;
        found = secret_service_lookup_finish(state_->service, result, &error);
        if (error != nullptr) {
          failure = call_failure("looking the item up", error, timed_out);
          g_error_free(error);
        }
      });
  ValueRef found_ref(found);
  if (failure) return fail(*std::move(failure));
  if (found == nullptr) return false;
  gsize length = 0;
  const gchar* bytes = secret_value_get(found, &length);
  take(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), length));
  return true;
}

Expected<void> SecretService::clear(const Attributes& attributes) const {
  TableRef table(state_->attribute_table(attributes));
  std::optional<Failure> failure;
  run_bounded(
      state_->limit,
      [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_service_clear(state_->service, state_->schema, table.get(), cancellable, ready, data);
      },
      [&](GAsyncResult* result, bool timed_out) {
        GError* error = nullptr;
        // False with no error means nothing matched, which counts as cleared.
        if (!secret_service_clear_finish(state_->service, result, &error) && error != nullptr) {
          failure = call_failure("clearing the item", error, timed_out);
        }
        if (error != nullptr) g_error_free(error);
      });
  if (failure) return fail(*std::move(failure));
  return ok();
}

}  // namespace tavrin::platform::secret_service
