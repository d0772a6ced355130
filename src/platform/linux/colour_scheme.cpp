/*
 * Follows the desktop's colour-scheme setting over the session bus and writes the result into
 * GTK's dark-theme property. The constructor subscribes to changes and then asks for the current
 * value; both answers pass through colour_scheme_of to strip their wrapping and end in apply. Each
 * question carries its own small heap record, which the reply callback frees. The destructor
 * cancels what is pending before the object goes and restores the property.
 */
#include "platform/linux/colour_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

namespace morvane::linux_os {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr int kCallTimeoutMs = 5000;

// One per bus call, allocated in ask and deleted by its reply callback, whatever the outcome.
// read_one records which method was called, so the callback knows whether a fallback is left.
struct Question {
  ColourSchemeFollower* follower;
  bool read_one;
};

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The & in the format borrows both strings from parameters, so they are not freed; v hands out a
  // new reference, which is why value is released at the end.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0) {
    if (std::optional<uint32_t> scheme = colour_scheme_of(value)) {
      static_cast<ColourSchemeFollower*>(data)->apply(*scheme);
    }
  }
  g_variant_unref(value);
}

}  // namespace

std::optional<uint32_t> colour_scheme_of(GVariant* value) {
  // An own reference lets each turn of the loop drop v in the same way, while the caller's
  // reference stays untouched.
  GVariant* v = value ? g_variant_ref(value) : nullptr;
  // A tuple reply holds one value; variants may wrap it (twice for Read).
  for (int depth = 0; v && depth < 4; ++depth) {
    // A Read reply such as (<<uint32 1>>) takes three steps: the tuple, the outer variant, the
    // inner variant. ReadOne takes two. The bound of four stops deeper nesting, which then fails
    // the type test below and gives nothing.
    GVariant* inner = nullptr;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
      inner = g_variant_get_variant(v);
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_TUPLE) && g_variant_n_children(v) == 1) {
      inner = g_variant_get_child_value(v, 0);
    } else {
      break;
    }
    g_variant_unref(v);
    v = inner;
  }
  std::optional<uint32_t> scheme;
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(v);
  if (v) g_variant_unref(v);
  return scheme;
}

ColourSchemeFollower::ColourSchemeFollower() {
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               &theme_prefers_dark_, nullptr);
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // cancel_ and subscription_ keep their empty values here, and the destructor tests for them.
  if (!bus_) return;
  cancel_ = g_cancellable_new();
  // Subscribing before asking leaves no gap in which a change could go unseen. The argument filter
  // is null, so signals for other settings arrive too and on_setting_changed compares namespace
  // and key itself.
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kPortal, kSettings, "SettingChanged",
                                                     kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     on_setting_changed, this, nullptr);
  ask(true);
}

ColourSchemeFollower::~ColourSchemeFollower() {
  // The callback of a pending question still runs later, with a cancelled error; on that path it
  // frees the question and does not touch the follower.
  if (cancel_) {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
  }
  if (bus_) {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme_prefers_dark_,
               nullptr);
}

void ColourSchemeFollower::apply(uint32_t scheme) {
  // With a theme that prefers dark, 0 gives dark, 1 dark and 2 light; with a light theme only 1
  // gives dark. Numbers above 2 count as no preference.
  gboolean dark = scheme == 1 || (scheme != 2 && theme_prefers_dark_);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

// ReadOne first; a portal older than it answers Read, whose value is wrapped once more. A
// cancelled question (the follower is gone) is left alone.
void ColourSchemeFollower::ask(bool read_one) {
  auto answered = [](GObject* source, GAsyncResult* result, gpointer data) {
    auto* question = static_cast<Question*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool unknown_method =
        error && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    // The fallback runs at most once, since the second question has read_one false. Other errors,
    // such as a timeout, leave GTK's property as it is.
    if (reply) {
      if (std::optional<uint32_t> scheme = colour_scheme_of(reply))
        question->follower->apply(*scheme);
      g_variant_unref(reply);
    } else if (!cancelled && unknown_method && question->read_one) {
      question->follower->ask(false);
    }
    if (error) g_error_free(error);
    delete question;
  };
  g_dbus_connection_call(bus_, kPortal, kPath, kSettings, read_one ? "ReadOne" : "Read",
                         g_variant_new("(ss)", kNamespace, kKey), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, cancel_, answered, new Question{this, read_one});
}

}  // namespace morvane::linux_os
