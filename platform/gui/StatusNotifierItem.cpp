/*
 * Publishes tray icons on the session bus and turns a host's clicks on them into posted window
 * messages. Start launches a thread with its own GLib main loop, on which Connect opens a bus
 * connection and follows the watcher's comings and goings. Add, Update, Remove and Stop pass their
 * work to that thread through RunOnLoop and block until it is done, so the item map needs no lock.
 * Pictures are converted to pixmaps beforehand, and OnProperty serves them whenever a host reads
 * an item.
 */
#include "platform/gui/StatusNotifierItem.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <map>
#include <thread>

#include "platform/ProcessUtils.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Image.h"
#include "platform/gui/Messages.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace gui {
namespace detail {

namespace {

// Used both as the bus name to watch and as the interface name in the registration call.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// A host that does not answer within this is taken as gone.
constexpr int kCallTimeoutMs = 5000;
// The sizes hosts ask for most, besides the picture's own.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48};
// Bounds what a host has to read: the largest pixmap takes 256 * 256 * 4 = 262144 bytes.
constexpr int kMaxPixmapSide = 256;

// Connect parses this text and AddHere offers its first interface. GDBus checks incoming method
// arguments against it before OnMethod runs, and the values OnProperty returns must have the types
// declared here, so a change here needs a matching change there.
constexpr const char* kItemXml =
    "<node>"
    " <interface name='org.kde.StatusNotifierItem'>"
    "  <property name='Category' type='s' access='read'/>"
    "  <property name='Id' type='s' access='read'/>"
    "  <property name='Title' type='s' access='read'/>"
    "  <property name='Status' type='s' access='read'/>"
    "  <property name='WindowId' type='i' access='read'/>"
    "  <property name='IconName' type='s' access='read'/>"
    "  <property name='IconPixmap' type='a(iiay)' access='read'/>"
    "  <property name='OverlayIconName' type='s' access='read'/>"
    "  <property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "  <property name='AttentionIconName' type='s' access='read'/>"
    "  <property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "  <property name='AttentionMovieName' type='s' access='read'/>"
    "  <property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "  <property name='ItemIsMenu' type='b' access='read'/>"
    "  <method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "  <method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "  <method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "  <method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' direction='in'/></method>"
    "  <signal name='NewTitle'/>"
    "  <signal name='NewIcon'/>"
    "  <signal name='NewToolTip'/>"
    "  <signal name='NewStatus'><arg name='status' type='s'/></signal>"
    " </interface>"
    "</node>";

// One square picture; argb holds width * height * 4 bytes, rows from the top down without padding.
struct Pixmap {
    int width = 0;
    int height = 0;
    std::string argb;  // big-endian A, R, G, B per pixel
};

// The picture at its own size (at most kMaxPixmapSide) and at the usual
// smaller sizes, as the protocol carries pixmaps.
std::vector<Pixmap> PixmapsOf(const Image* icon) {
    std::vector<Pixmap> out;
    if (!icon || icon->IsNull()) return out;
    // The longer side, capped, decides the list. A 64 x 32 icon gives 64 and then 16, 22, 24, 32
    // and 48; a 20 x 20 icon gives 20 and 16. The strict comparison below keeps its own size from
    // appearing twice.
    int own = std::min(kMaxPixmapSide, std::max(icon->Width(), icon->Height()));
    std::vector<int> sides{own};
    for (int side : kPixmapSizes) {
        if (side < own) sides.push_back(side);
    }
    for (int side : sides) {
        Canvas canvas(side, side);
        // The picture keeps its proportions and is centred in the square: 64 x 32 at side 32 has
        // scale 0.5, is drawn 32 x 16 and starts at (0, 8).
        double scale = static_cast<double>(side) / std::max(icon->Width(), icon->Height());
        float w = static_cast<float>(icon->Width() * scale), h = static_cast<float>(icon->Height() * scale);
        canvas.DrawImage(*icon, RectF((static_cast<float>(side) - w) / 2, (static_cast<float>(side) - h) / 2, w, h));
        Pixmap p;
        p.width = side;
        p.height = side;
        p.argb.reserve(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Writing the channels one byte at a time gives the protocol's order whatever the
                // machine's byte order is.
                Color c = canvas.GetPixel(x, y);
                p.argb.push_back(static_cast<char>(AlphaOf(c)));
                p.argb.push_back(static_cast<char>(RedOf(c)));
                p.argb.push_back(static_cast<char>(GreenOf(c)));
                p.argb.push_back(static_cast<char>(BlueOf(c)));
            }
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Returns a floating variant whose reference the receiver takes over. The array type is given
// explicitly so that an empty list still yields a valid empty a(iiay); the pixel bytes are copied,
// so the pixmaps may change afterwards.
GVariant* PixmapVariant(const std::vector<Pixmap>& pixmaps) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    for (const Pixmap& p : pixmaps) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
        g_variant_builder_add(&b, "(ii@ay)", p.width, p.height, bytes);
    }
    return g_variant_builder_end(&b);
}

// The last component of the program's path: "/usr/bin/app" gives "app". An empty path or one
// ending in a slash falls back to the fixed name, so the Id built from it does not start with a
// bare dash.
std::string ProgramId() {
    std::string path = plat::GetProgramPath();
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "keldo" : name;
}

// Takes ownership of the error and frees it, so the caller must not use the pointer again. A null
// error gives a fixed text.
std::string ErrorText(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

// State shared between the callers and the loop's thread. The address, callback, context and loop
// are set before the thread starts; the bus, the watch and the items are worked on by the loop's
// thread while it runs.
struct StatusNotifierItems::Impl {
    // GDBus holds this object's address as user data from registration on, so an Item lives on the
    // heap and must not move; only the pointer to it goes into the map. It has no destructor that
    // closes its connection, so Drop must run before it is freed.
    struct Item {
        Impl* owner = nullptr;
        uint64_t key = 0;
        GDBusConnection* connection = nullptr;
        guint registration = 0;
        std::string busName;
        TrayItemState state;  // icon is null: the pixmaps hold the picture
        std::vector<Pixmap> pixmaps;
    };

    std::string address;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    GDBusConnection* bus = nullptr;
    guint watch = 0;
    GDBusNodeInfo* node = nullptr;
    // Atomic because WatcherPresent reads it on the caller's thread while the loop's thread writes
    // it.
    std::atomic<bool> present{false};
    std::function<void(bool)> watcherChanged;
    std::map<uint64_t, std::unique_ptr<Item>> items;  // the loop's thread only
    std::string programId = ProgramId();

    // Runs the work on the loop's thread and waits for it.
    void RunOnLoop(std::function<void()> work) {
        // On the loop's own thread, for instance inside watcherChanged, the work runs at once;
        // queueing it and waiting would block the very loop that has to run it.
        if (std::this_thread::get_id() == thread.get_id()) {
            work();
            return;
        }
        struct Call {
            std::function<void()> work;
            std::promise<void> done;
        };
        // The call lives on the heap and GLib's destroy function deletes it. The work itself may
        // refer to the caller's locals, because the caller does not return before done is set.
        auto* call = new Call{std::move(work), {}};
        std::future<void> finished = call->done.get_future();
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Call*>(data);
                c->work();
                c->done.set_value();
                return G_SOURCE_REMOVE;
            },
            call, [](gpointer data) { delete static_cast<Call*>(data); });
        finished.wait();
    }

    static void OnAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<Impl*>(data)->SetPresent(true);
    }
    // GDBus also reports the name as vanished when the connection itself closes, so losing the bus
    // counts as losing the watcher.
    static void OnVanished(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<Impl*>(data)->SetPresent(false);
    }
    void SetPresent(bool now) {
        // exchange stores the new value and yields the old one in a single step, so a repeated
        // report ends here without a log line or a callback.
        if (present.exchange(now) == now) return;
        LOG_INFO("the StatusNotifierItem watcher %s the session bus", now ? "is on" : "left");
        if (watcherChanged) watcherChanged(now);
    }

    // Must run on the loop's thread after its context became the thread default, since the name
    // watch delivers its callbacks there. On false, Start releases whatever was already made.
    bool Connect() {
        GError* error = nullptr;
        // A connection of its own rather than GLib's shared one, so it can be closed in StopHere.
        // The message bus flag makes GDBus send the Hello call that the bus demands first.
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus) {
            LOG_WARN("the tray cannot reach the session bus [%s]: %s", address.c_str(), ErrorText(error).c_str());
            return false;
        }
        // A connection that exits on close would take the whole process down when the bus goes
        // away.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
        if (reply) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            present = has != FALSE;
            g_variant_unref(reply);
        } else {
            // Not fatal: present stays false until the name watch below reports an owner.
            LOG_WARN("the tray cannot ask the session bus for the watcher: %s", ErrorText(error).c_str());
        }
        // Its first answer repeats what NameHasOwner said; SetPresent
        // reports changes only.
        watch = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &OnAppeared,
                                               &OnVanished, this, nullptr);
        // Kept until the thread has ended, because each AddHere takes the interface description
        // from it.
        node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
        return node != nullptr;
    }

    // Runs on the loop's thread. A host reports one finished click, while the window expects a
    // press and a release, so Activate at (10, 20) posts WM_LBUTTONDOWN and then WM_LBUTTONUP,
    // both with that position; ContextMenu does the same with the right button.
    static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* item = static_cast<Item*>(data);
        std::string name = method;
        if (name == "Activate" || name == "ContextMenu") {
            gint32 x = 0, y = 0;
            g_variant_get(parameters, "(ii)", &x, &y);
            bool left = name == "Activate";
            const TrayItemState& s = item->state;
            Point at{x, y};
            PostTrayCallback(s.hWnd, s.callbackMessage, s.uID, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, at);
            PostTrayCallback(s.hWnd, s.callbackMessage, s.uID, left ? WM_LBUTTONUP : WM_RBUTTONUP, at);
        }
        // SecondaryActivate and Scroll mean nothing to the icon's window.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // GDBus takes over the returned variant. Names without a branch end in the empty string at the
    // bottom, which suits the string properties only; a new property of another type needs its own
    // branch.
    static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                GError**, gpointer data) {
        auto* item = static_cast<Item*>(data);
        std::string name = property;
        std::string tip = WideToUtf8(item->state.tip);
        if (name == "Category") return g_variant_new_string("ApplicationStatus");
        // The program's name and the icon's number, such as "app-7", tell several icons of one
        // program apart.
        if (name == "Id") return g_variant_new_string((item->owner->programId + "-" + std::to_string(item->state.uID)).c_str());
        if (name == "Title") return g_variant_new_string(tip.c_str());
        if (name == "Status") return g_variant_new_string("Active");
        if (name == "WindowId") return g_variant_new_int32(0);
        if (name == "IconPixmap") return PixmapVariant(item->pixmaps);
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return PixmapVariant({});
        // The fields are icon name, icon pixmaps, title and text; the tip goes into the title and
        // the other three stay empty.
        if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", PixmapVariant({}), tip.c_str(), "");
        if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        return g_variant_new_string("");  // the names of icons and movies: none
    }

    // Broadcasts from the item's own connection. The signal carries no value: hosts read the
    // property again, so the item must hold its new state before this is called.
    void Emit(Item* item, const char* signal) {
        g_dbus_connection_emit_signal(item->connection, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
    }

    // Unregistering first stops host calls from reaching the Item, and closing the connection
    // makes the bus release its name. The members are reset, so a second Drop does nothing. The
    // Item itself is left for the caller to free.
    void Drop(Item* item) {
        if (item->registration) g_dbus_connection_unregister_object(item->connection, item->registration);
        if (item->connection) {
            g_dbus_connection_close_sync(item->connection, nullptr, nullptr);
            g_object_unref(item->connection);
        }
        item->registration = 0;
        item->connection = nullptr;
    }

    // On the loop's thread.
    bool AddHere(uint64_t key, const TrayItemState& state, std::string* busName) {
        auto item = std::make_unique<Item>();
        item->owner = this;
        item->key = key;
        item->state = state;
        item->state.icon = nullptr;
        item->pixmaps = PixmapsOf(state.icon);
        // One connection per item, so each is a bus name with its object
        // at the path hosts look at.
        GError* error = nullptr;
        item->connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!item->connection) {
            LOG_WARN("the tray item cannot reach the session bus: %s", ErrorText(error).c_str());
            return false;
        }
        g_dbus_connection_set_exit_on_close(item->connection, FALSE);
        // Process id and key make the name unique: process 4321 with key 1 gets
        // "org.kde.StatusNotifierItem-4321-1".
        item->busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(key);
        GVariant* reply = g_dbus_connection_call_sync(
            item->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", item->busName.c_str(), 4u /* no queueing */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
        guint32 answer = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &answer);
            g_variant_unref(reply);
        }
        // 1 means this connection is now the name's primary owner. A failed call leaves the answer
        // at 0, so both a failure and a taken name end here.
        if (answer != 1) {
            LOG_WARN("the tray item cannot own the bus name [%s]: %s", item->busName.c_str(),
                     reply ? "taken" : ErrorText(error).c_str());
            Drop(item.get());
            return false;
        }
        // There is no setter, as the interface declares its properties for reading only.
        static const GDBusInterfaceVTable vtable = {&OnMethod, &OnProperty, nullptr, {nullptr}};
        item->registration = g_dbus_connection_register_object(item->connection, kItemPath, node->interfaces[0],
                                                               &vtable, item.get(), nullptr, &error);
        if (!item->registration) {
            LOG_WARN("the tray item cannot offer its object: %s", ErrorText(error).c_str());
            Drop(item.get());
            return false;
        }
        // Blocks the loop for up to kCallTimeoutMs; what hosts ask of this item meanwhile is
        // answered once the loop runs again.
        reply = g_dbus_connection_call_sync(item->connection, kWatcherName, kWatcherPath, kWatcherName,
                                            "RegisterStatusNotifierItem", g_variant_new("(s)", item->busName.c_str()),
                                            nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
        if (!reply) {
            LOG_WARN("the StatusNotifierItem watcher refused the tray item: %s", ErrorText(error).c_str());
            Drop(item.get());
            return false;
        }
        g_variant_unref(reply);
        if (busName) *busName = item->busName;
        items[key] = std::move(item);
        return true;
    }

    // The items go first, while the loop's thread still owns them. The watch ends before the bus
    // connection closes, so that closing is not reported as the watcher leaving. Quitting takes
    // effect when this call returns to the loop.
    void StopHere() {
        for (auto& entry : items) Drop(entry.second.get());
        items.clear();
        if (watch) g_bus_unwatch_name(watch);
        watch = 0;
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        bus = nullptr;
        g_main_loop_quit(loop);
    }
};

// Defined here and not in the header because unique_ptr needs the complete Impl to destroy it.
StatusNotifierItems::StatusNotifierItems() = default;

StatusNotifierItems::~StatusNotifierItems() {
    Stop();
}

// Refuses a second start and an empty address. It blocks until Connect has finished on the new
// thread, and m_impl is set only on success, so the other methods see either a connected object or
// none.
bool StatusNotifierItems::Start(const std::string& address, std::function<void(bool)> watcherChanged) {
    if (m_impl || address.empty()) return false;
    auto impl = std::make_unique<Impl>();
    impl->address = address;
    impl->watcherChanged = std::move(watcherChanged);
    impl->context = g_main_context_new();
    impl->loop = g_main_loop_new(impl->context, FALSE);
    std::promise<bool> connected;
    std::future<bool> ready = connected.get_future();
    Impl* p = impl.get();
    impl->thread = std::thread([p, &connected] {
        // GDBus delivers callbacks to the context that is the thread's default when they are set
        // up, so this must come before Connect.
        g_main_context_push_thread_default(p->context);
        bool ok = p->Connect();
        connected.set_value(ok);
        if (ok) g_main_loop_run(p->loop);
        // What the last calls left (closing connections) is finished here.
        while (g_main_context_iteration(p->context, FALSE)) {
        }
        g_main_context_pop_thread_default(p->context);
    });
    bool ok = ready.get();
    // The loop never ran, so the thread ends by itself; it must be joined before impl goes, as
    // destroying a joinable std::thread ends the program.
    if (!ok) {
        impl->thread.join();
        if (impl->bus) g_object_unref(impl->bus);
        if (impl->node) g_dbus_node_info_unref(impl->node);
        if (impl->watch) g_bus_unwatch_name(impl->watch);
        g_main_loop_unref(impl->loop);
        g_main_context_unref(impl->context);
        return false;
    }
    m_impl = std::move(impl);
    return true;
}

bool StatusNotifierItems::WatcherPresent() const {
    return m_impl && m_impl->present.load();
}

bool StatusNotifierItems::Add(uint64_t key, const TrayItemState& state, std::string* busName) {
    if (!m_impl) return false;
    bool ok = false;
    Impl* p = m_impl.get();
    p->RunOnLoop([&] {
        // An item already under this key is dropped first: the new one asks for the same bus name
        // without queueing and would be turned down while the old one holds it. If adding then
        // fails, the old item is gone as well.
        auto old = p->items.find(key);
        if (old != p->items.end()) {
            p->Drop(old->second.get());
            p->items.erase(old);
        }
        ok = p->AddHere(key, state, busName);
    });
    return ok;
}

void StatusNotifierItems::Update(uint64_t key, const TrayItemState& state, bool iconChanged, bool tipChanged) {
    if (!m_impl) return;
    Impl* p = m_impl.get();
    std::vector<Pixmap> pixmaps;
    // Converted on the caller's thread, so scaling does not hold up the loop and the icon is
    // needed only during this call. A null icon gives an empty list, which clears the picture.
    if (iconChanged) pixmaps = PixmapsOf(state.icon);
    p->RunOnLoop([&] {
        auto it = p->items.find(key);
        if (it == p->items.end()) return;
        Impl::Item* item = it->second.get();
        // The window, number, message and tip are copied whatever the flags say; the flags only
        // decide about the pixmaps and the signals. The icon pointer is left out, since it may not
        // outlive the call.
        item->state.hWnd = state.hWnd;
        item->state.uID = state.uID;
        item->state.callbackMessage = state.callbackMessage;
        item->state.tip = state.tip;
        if (iconChanged) {
            item->pixmaps = std::move(pixmaps);
            p->Emit(item, "NewIcon");
        }
        // The tip is served as both ToolTip and Title, so both are announced.
        if (tipChanged) {
            p->Emit(item, "NewToolTip");
            p->Emit(item, "NewTitle");
        }
    });
}

void StatusNotifierItems::Remove(uint64_t key) {
    if (!m_impl) return;
    Impl* p = m_impl.get();
    p->RunOnLoop([&] {
        auto it = p->items.find(key);
        // An unknown key is ignored, so removing an item twice or after a failed Add does no harm.
        if (it == p->items.end()) return;
        p->Drop(it->second.get());
        p->items.erase(it);
    });
}

// Shuts down on the loop's thread, waits for that thread to end and only then frees what it used.
// A second call finds m_impl null and returns. It must be called from another thread than the
// loop's, so not from watcherChanged, because a thread cannot join itself.
void StatusNotifierItems::Stop() {
    if (!m_impl) return;
    Impl* p = m_impl.get();
    p->RunOnLoop([p] { p->StopHere(); });
    p->thread.join();
    if (p->node) g_dbus_node_info_unref(p->node);
    g_main_loop_unref(p->loop);
    g_main_context_unref(p->context);
    m_impl.reset();
}

}  // namespace detail
}  // namespace gui
