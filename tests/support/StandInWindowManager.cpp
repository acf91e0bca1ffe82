/*
 * Runs a minimal X window manager on a thread of its own. The constructor waits until the thread
 * has claimed the root window, then a loop drains events, moves waiting windows on and sleeps
 * briefly until told to stop. A newly mapped window passes through two delays: after the first it
 * is shown as normal, after the second its stored requests are replayed. From then on its requests
 * are carried out at once. The window records stay on that thread; only the two atomic flags are
 * shared with the owner.
 */
#include "tests/support/StandInWindowManager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace qv::test {

namespace {

    using Clock = std::chrono::steady_clock;
    // xcb hands out replies and events from malloc, so they must go back through free; a null
    // reply is simply not freed.
    template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

    // ICCCM's window states.
    constexpr uint32_t normalState = 1;
    constexpr uint32_t iconicState = 3;
    // WM_HINTS: the flag that says initial_state is set, and where that field lies.
    constexpr uint32_t stateHint = 1u << 1;
    // Counted in 32-bit fields: flags is 0, input is 1, initial_state is 2.
    constexpr int initialStateField = 2;

} // namespace

// Made, used and destroyed on the manager's thread alone, which is why the connection and the maps
// need no lock.
class StandInWindowManager::Session
{
public:
    // xcb_connect never returns null: a failed connection is an object in an error state, which
    // start() tests and which must still be disconnected.
    Session()
        : m_x(xcb_connect(nullptr, nullptr))
    {
    }
    ~Session() { xcb_disconnect(m_x); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Takes the root window's redirect and announces itself; false when another window manager has it.
    bool start()
    {
        if (xcb_connection_has_error(m_x))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // Only one client at a time may select the redirect on a window. The checked request waits
        // for the server's verdict, so a refusal shows here rather than later as an event.
        if (xcb_generic_error_t* error
            = xcb_request_check(m_x, xcb_change_window_attributes_checked(m_x, m_root, XCB_CW_EVENT_MASK, &mask))) {
            free(error);
            return false;
        }
        // An unmapped helper window. The root and the helper both carry its id, which lets others
        // tell a living manager from a property left behind.
        const xcb_window_t check = xcb_generate_id(m_x);
        xcb_create_window(
            m_x, 0, check, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (const xcb_window_t window : { m_root, check })
            setProperty(window, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { check });
        const char name[] = "StandIn";
        xcb_change_property(
            m_x, XCB_PROP_MODE_REPLACE, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, sizeof name - 1, name);
        setProperty(m_root, "_NET_SUPPORTED", XCB_ATOM_ATOM,
            { atom("_NET_SUPPORTING_WM_CHECK"), atom("_NET_WM_STATE"), atom("_NET_WM_STATE_HIDDEN"),
                atom("_NET_ACTIVE_WINDOW") });
        // Requests may still sit in xcb's buffer; they must leave before the owner hears that the
        // manager runs.
        xcb_flush(m_x);
        return true;
    }

    void serve(const std::atomic<bool>& stop)
    {
        pollfd display { xcb_get_file_descriptor(m_x), POLLIN, 0 };
        while (!stop && !xcb_connection_has_error(m_x)) {
            // Empties xcb's own queue before sleeping: waiting for a reply can pull events off the
            // socket, and poll() does not see those.
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) {
                const Reply<xcb_generic_event_t> owned(event, &free);
                handle(event);
            }
            takeThoseDue();
            xcb_flush(m_x);
            // The 20 ms limit bounds how late the stop flag, a due window or an event already
            // queued by xcb is noticed when the socket stays quiet.
            poll(&display, 1, 20);
        }
    }

private:
    // A window's stage is told by the two times: takeAt set means not yet shown, answerAt set
    // means shown with its requests held back, neither means requests are carried out at once.
    struct Client
    {
        // What this manager last requested, not what the server reported.
        bool mapped = false;
        int ownUnmaps = 0; // unmaps of its own still to be reported back
        // Until it is taken, when; what it asks until a moment after it is taken is carried out then.
        std::optional<Clock::time_point> takeAt;
        std::optional<Clock::time_point> answerAt;
        std::vector<xcb_client_message_event_t> asked;
    };

    // Asks the server once per name and remembers the answer, including XCB_ATOM_NONE after a
    // failed request.
    xcb_atom_t atom(const char* name)
    {
        const auto known = m_atoms.find(name);
        if (known != m_atoms.end())
            return known->second;
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(strlen(name)), name), nullptr), &free);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        m_atoms.emplace(name, value);
        return value;
    }

    // Replaces the whole property; an empty list leaves it present with no values, as showNormal()
    // uses to clear the hidden state.
    void setProperty(xcb_window_t window, const char* name, xcb_atom_t type, const std::vector<uint32_t>& values)
    {
        xcb_change_property(
            m_x, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32, uint32_t(values.size()), values.data());
    }

    bool asksToStartIconic(xcb_window_t window)
    {
        const Reply<xcb_get_property_reply_t> hints(
            xcb_get_property_reply(
                m_x, xcb_get_property(m_x, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr),
            &free);
        // The length is in bytes, so reaching field 2 takes at least 12. A window without usable
        // hints counts as not asking.
        if (!hints || hints->format != 32 || xcb_get_property_value_length(hints.get()) < 4 * (initialStateField + 1))
            return false;
        const auto* fields = static_cast<const uint32_t*>(xcb_get_property_value(hints.get()));
        return (fields[0] & stateHint) && fields[initialStateField] == iconicState;
    }

    void showNormal(xcb_window_t window, Client& client)
    {
        setProperty(window, "WM_STATE", atom("WM_STATE"), { normalState, XCB_WINDOW_NONE });
        setProperty(window, "_NET_WM_STATE", XCB_ATOM_ATOM, {});
        if (!client.mapped) {
            xcb_map_window(m_x, window);
            client.mapped = true;
        }
    }

    void iconify(xcb_window_t window, Client& client)
    {
        setProperty(window, "WM_STATE", atom("WM_STATE"), { iconicState, XCB_WINDOW_NONE });
        setProperty(window, "_NET_WM_STATE", XCB_ATOM_ATOM, { atom("_NET_WM_STATE_HIDDEN") });
        if (client.mapped) {
            xcb_unmap_window(m_x, window);
            client.mapped = false;
            // The server will report this unmap like a client's own; the count lets handle() tell
            // them apart. Iconifying an already iconic window unmaps nothing and so counts
            // nothing.
            ++client.ownUnmaps;
        }
    }

    void activate(xcb_window_t window, Client& client)
    {
        // Mapping comes first, because X refuses the focus to a window that is not viewable.
        showNormal(window, client);
        xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        setProperty(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, { window });
    }

    // Forgets the window along with its pending times and requests, so mapping it again starts
    // both delays afresh.
    void withdraw(xcb_window_t window)
    {
        if (m_clients.erase(window) > 0)
            xcb_delete_property(m_x, window, atom("WM_STATE"));
    }

    // The first taking of the windows whose moment has passed, as normal windows; a moment later,
    // what each asked meanwhile (to start iconic, to be iconified), in order.
    void takeThoseDue()
    {
        const Clock::time_point now = Clock::now();
        // Each window moves at most one stage per pass. With a map request at 0 ms, it is shown at
        // about 1500 ms and its requests are answered at about 3000 ms.
        for (auto& [window, client] : m_clients) {
            if (client.takeAt && *client.takeAt <= now) {
                client.takeAt.reset();
                client.answerAt = now + std::chrono::milliseconds(firstTakingMoment);
                showNormal(window, client);
            } else if (client.answerAt && *client.answerAt <= now) {
                client.answerAt.reset();
                if (asksToStartIconic(window))
                    iconify(window, client);
                // The initial state was applied first, so a later request overrides it: a window
                // that starts iconic but then asked for activation ends up shown.
                for (const xcb_client_message_event_t& message : std::exchange(client.asked, {}))
                    carryOut(message, window, client);
            }
        }
    }

    void carryOut(const xcb_client_message_event_t& message, xcb_window_t window, Client& client)
    {
        if (message.type == atom("WM_CHANGE_STATE") && message.data.data32[0] == iconicState)
            iconify(window, client);
        else if (message.type == atom("_NET_ACTIVE_WINDOW"))
            activate(window, client);
    }

    void handle(const xcb_generic_event_t* event)
    {
        // The top bit marks events that a client sent with SendEvent; the type is in the other
        // seven.
        const bool sent = event->response_type & 0x80;
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST: {
            const xcb_window_t window = reinterpret_cast<const xcb_map_request_event_t*>(event)->window;
            const auto known = m_clients.find(window);
            // A first request only starts the delay. Repeats during either delay change nothing,
            // while a later one brings an iconic window back.
            if (known == m_clients.end())
                m_clients[window].takeAt = Clock::now() + std::chrono::milliseconds(firstTakingMoment);
            else if (!known->second.takeAt && !known->second.answerAt)
                showNormal(window, known->second);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            const auto client = m_clients.find(message->window);
            if (client == m_clients.end())
                break;
            // Held back in arrival order until takeThoseDue() replays them.
            if (client->second.takeAt || client->second.answerAt)
                client->second.asked.push_back(*message);
            else
                carryOut(*message, client->first, client->second);
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto* request = reinterpret_cast<const xcb_configure_request_event_t*>(event);
            // Granted as asked, in the order of the value mask's bits.
            std::vector<uint32_t> values;
            const std::pair<uint16_t, uint32_t> fields[]
                = { { XCB_CONFIG_WINDOW_X, uint32_t(request->x) }, { XCB_CONFIG_WINDOW_Y, uint32_t(request->y) },
                      { XCB_CONFIG_WINDOW_WIDTH, request->width }, { XCB_CONFIG_WINDOW_HEIGHT, request->height },
                      { XCB_CONFIG_WINDOW_BORDER_WIDTH, request->border_width },
                      { XCB_CONFIG_WINDOW_SIBLING, request->sibling },
                      { XCB_CONFIG_WINDOW_STACK_MODE, request->stack_mode } };
            // The server reads the values by ascending mask bit, with no gaps: a mask of width and
            // height gives exactly two values, width first.
            for (const auto& [flag, value] : fields) {
                if (request->value_mask & flag)
                    values.push_back(value);
            }
            // The redirect stops the server from applying the change itself, so without this call
            // the window would keep its old geometry.
            xcb_configure_window(m_x, request->window, request->value_mask, values.data());
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            // A client withdraws its window by unmapping it (and, from iconic, by a sent notice).
            const xcb_window_t window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
            const auto client = m_clients.find(window);
            if (client == m_clients.end())
                break;
            // After one iconify() the count is 1; the server's notice brings it to 0, and the next
            // real unmap withdraws the window. A sent notice skips the count, since an iconic
            // window is already unmapped and yields no real one.
            if (!sent && client->second.ownUnmaps > 0) {
                --client->second.ownUnmaps;
                break;
            }
            withdraw(window);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            m_clients.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        default:
            break;
        }
    }

    xcb_connection_t* m_x;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::map<std::string, xcb_atom_t> m_atoms;
    std::map<xcb_window_t, Client> m_clients;
};

StandInWindowManager::StandInWindowManager()
{
    std::promise<bool> started;
    std::future<bool> hasStarted = started.get_future();
    m_thread = std::thread([this, &started] {
        Session session;
        const bool running = session.start();
        // Set before the promise, so isRunning() is already right when the constructor returns.
        m_running = running;
        started.set_value(running);
        if (running)
            session.serve(m_stop);
        // Also reached when the display connection breaks while serving.
        m_running = false;
    });
    hasStarted.wait();
}

StandInWindowManager::~StandInWindowManager()
{
    // The thread uses this object's flags, so it must end before they go. Its Session disconnects
    // on the way out, which gives up the redirect for the next manager.
    m_stop = true;
    m_thread.join();
}

} // namespace qv::test
