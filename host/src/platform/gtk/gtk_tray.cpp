// The tray item as an org.kde.StatusNotifierItem on the session bus: the icon as IconPixmap, the title as the
// XAyatanaLabel beside it, Activate as the left click. It registers with org.kde.StatusNotifierWatcher
// whenever one appears, so an indicator area started after the app still shows it.
#include "log/log.h"
#include "platform/gtk/gtk_internal.h"

#include <unistd.h>

namespace app_lib::platform::gtk {

namespace {

// Object path the item is exported at; set_title emits XAyatanaNewLabel from this same path, so
// both must stay in step.
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
// Reserves room for the widest usual title.
constexpr const char* label_guide = "00:00";

// Parsed once in publish, which registers interfaces[0] of this node, so the StatusNotifierItem
// interface must stay first here; its property names must match the strings the property handler
// compares.
constexpr const char* introspection_xml = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)XML";

// IconPixmap wants ARGB32 in network byte order.
GVariant* icon_pixmap(const TrayIcon& icon) {
    // Each 4-byte pixel moves its alpha byte to the front, so opaque red R=FF G=00 B=00 A=FF
    // becomes FF FF 00 00; a trailing partial pixel, if any, stays zero because the loop needs all
    // four bytes.
    std::vector<std::uint8_t> argb(icon.rgba.size());
    for (size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        argb[i] = icon.rgba[i + 3];
        argb[i + 1] = icon.rgba[i];
        argb[i + 2] = icon.rgba[i + 1];
        argb[i + 3] = icon.rgba[i + 2];
    }
    // The array holds a single (width, height, bytes) entry; g_variant_new_fixed_array copies the
    // bytes, so the local vector may end with this function.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    g_variant_builder_add(&builder, "(ii@ay)", icon.width, icon.height,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    // Sinking the floating reference gives Bus::icon its own reference, dropped in ~Bus; each
    // IconPixmap read hands out an extra one.
    return g_variant_ref_sink(g_variant_builder_end(&builder));
}

} // namespace

// Exists only once publish has exported the object; the name-owning and name-watching callbacks
// get a raw pointer to it, so the destructor stops both before anything else is freed.
struct SniTrayItem::Bus {
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    GVariant* icon = nullptr;
    std::string name;
    guint object_id = 0;
    guint name_id = 0;
    guint watch_id = 0;
    bool name_acquired = false;
    bool watcher_present = false;

    // Releases in reverse order of setup: watch and name first so no callback reaches a
    // half-destroyed Bus, the connection last because the unregister call still needs it.
    ~Bus() {
        if (watch_id)
            g_bus_unwatch_name(watch_id);
        if (name_id)
            g_bus_unown_name(name_id);
        if (object_id)
            g_dbus_connection_unregister_object(connection, object_id);
        if (icon)
            g_variant_unref(icon);
        if (node)
            g_dbus_node_info_unref(node);
        if (connection)
            g_object_unref(connection);
    }

    // Registration needs both the well-known name and a running watcher; both callbacks call this,
    // so whichever comes second does the call, and a watcher that reappears triggers it again.
    void register_with_watcher() {
        if (!name_acquired || !watcher_present)
            return;
        // Asynchronous, with the default timeout and no cancellable; the reply is only inspected
        // for an error to log.
        g_dbus_connection_call(
            connection, watcher_name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
            g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer) {
                GError* error = nullptr;
                // On success the reply is owned here and must be unreferenced; on failure only
                // `error` is set.
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (reply) {
                    g_variant_unref(reply);
                } else {
                    log::warn(log_target,
                              std::string("tray item not registered with the watcher: ") + error->message);
                    g_error_free(error);
                }
            },
            nullptr);
    }
};

// Nothing touches the bus until publish, so set_title before then only records the label.
SniTrayItem::SniTrayItem(TrayItemSpec spec, std::function<void(const TrayEvent&)> on_event)
    : m_spec(std::move(spec)), m_on_event(std::move(on_event)) {}

SniTrayItem::~SniTrayItem() = default;

// Every failure logs and returns with m_bus still null, leaving the item hidden while set_title
// keeps working; the object is exported before the name is claimed, so a watcher that queries the
// name finds it.
void SniTrayItem::publish() {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        log::warn(log_target, std::string("no session bus, the tray item stays hidden: ") + error->message);
        g_error_free(error);
        return;
    }
    auto bus = std::make_unique<Bus>();
    bus->connection = connection;
    bus->node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    bus->icon = icon_pixmap(m_spec.icon);
    // Unique per process, e.g. pid 4242 gives "org.kde.StatusNotifierItem-4242-1".
    bus->name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";

    // Static, so its address stays valid for the registration; the instance arrives as user data
    // (`this`).
    static const GDBusInterfaceVTable vtable = {
        // Method calls arrive on the main loop, where the click handler must run.
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<SniTrayItem*>(data);
            const std::string name = method;
            // Activate maps to Left, SecondaryActivate to Middle, ContextMenu to Right; Scroll
            // yields no button and so no event, only the empty reply.
            std::optional<MouseButton> button;
            if (name == "Activate")
                button = MouseButton::Left;
            if (name == "SecondaryActivate")
                button = MouseButton::Middle;
            if (name == "ContextMenu")
                button = MouseButton::Right;
            // Every method, Scroll included, gets an empty reply before the handler runs, so the
            // caller is not kept waiting on it.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (button && self->m_on_event) {
                // Only an Up click is reported; this protocol delivers no Down or pointer events.
                self->m_on_event(
                    TrayEvent{.kind = TrayEventKind::Click, .button = *button, .state = ButtonState::Up});
            }
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
           gpointer data) -> GVariant* {
            auto* self = static_cast<SniTrayItem*>(data);
            const std::string name = property;
            if (name == "Category")
                return g_variant_new_string("ApplicationStatus");
            if (name == "Id")
                return g_variant_new_string(self->m_spec.id.c_str());
            // Left empty; the visible text travels as XAyatanaLabel.
            if (name == "Title")
                return g_variant_new_string("");
            if (name == "Status")
                return g_variant_new_string("Active");
            if (name == "WindowId")
                return g_variant_new_int32(0);
            if (name == "IconName")
                return g_variant_new_string("");
            // GDBus takes the returned reference, so an extra one is added and Bus keeps its own.
            if (name == "IconPixmap")
                return g_variant_ref(self->m_bus->icon);
            if (name == "ToolTip")
                return g_variant_new("(s@a(iiay)ss)", "",
                                     g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), "", "");
            if (name == "ItemIsMenu")
                return g_variant_new_boolean(FALSE);
            if (name == "Menu")
                return g_variant_new_object_path("/NO_DBUSMENU");
            if (name == "XAyatanaLabelGuide")
                return g_variant_new_string(label_guide);
            if (name == "XAyatanaLabel") {
                // m_label is written by set_title from any thread, hence the lock.
                std::lock_guard lock(self->m_mutex);
                return g_variant_new_string(self->m_label.c_str());
            }
            return nullptr;
        },
        nullptr,
        {}};
    // Registered with `this` as user data and no destroy function, so the SniTrayItem must outlive
    // the registration.
    bus->object_id = g_dbus_connection_register_object(connection, item_path, bus->node->interfaces[0],
                                                       &vtable, this, nullptr, &error);
    // Returning here lets `bus` be destroyed, releasing the connection, node and icon taken so
    // far.
    if (!bus->object_id) {
        log::warn(log_target, std::string("cannot export the tray item: ") + error->message);
        g_error_free(error);
        return;
    }
    // The IconPixmap read goes through m_bus, so it is set before names are claimed; the Bus keeps
    // its address after the move, which the callbacks below rely on.
    m_bus = std::move(bus);
    m_bus->name_id = g_bus_own_name_on_connection(
        connection, m_bus->name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* b = static_cast<Bus*>(data);
            b->name_acquired = true;
            b->register_with_watcher();
        },
        [](GDBusConnection*, const gchar* name, gpointer) {
            log::warn(log_target, std::string("lost the tray item's bus name ") + name);
        },
        m_bus.get(), nullptr);
    // If the watcher already runs, its appeared callback still comes asynchronously; the check in
    // register_with_watcher makes either order of the two callbacks work.
    m_bus->watch_id = g_bus_watch_name_on_connection(
        connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            auto* b = static_cast<Bus*>(data);
            b->watcher_present = true;
            b->register_with_watcher();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            // Only the flag is cleared, so the watcher's next appearance registers the item again.
            static_cast<Bus*>(data)->watcher_present = false;
        },
        m_bus.get(), nullptr);
}

std::expected<void, std::string> SniTrayItem::set_title(const std::optional<std::string>& title) {
    std::string label;
    {
        std::lock_guard lock(m_mutex);
        // nullopt stores an empty label, which clears the text beside the icon.
        m_label = title.value_or("");
        // Copied inside the lock so the signal below sends a consistent value without holding the
        // mutex during the bus call.
        label = m_label;
    }
    // Before a successful publish the stored label is all there is, and the call still succeeds.
    if (!m_bus)
        return {};
    // Emitting is thread-safe in GDBus, so countdown threads announce their titles directly.
    GError* error = nullptr;
    // A null destination broadcasts the signal; the guide is sent with every label.
    if (!g_dbus_connection_emit_signal(m_bus->connection, nullptr, item_path, item_interface,
                                       "XAyatanaNewLabel", g_variant_new("(ss)", label.c_str(), label_guide),
                                       &error)) {
        std::string message = std::string("cannot update the tray title: ") + error->message;
        g_error_free(error);
        return std::unexpected(message);
    }
    return {};
}

} // namespace app_lib::platform::gtk
