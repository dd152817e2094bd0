// Form: one window of the program, and the rules all windows share.
//
// - A fixed client area, under the window's menu bar if it has one; controls are children of
//   client(). Places and sizes are in twips; a window's layout scales with the application font
//   it was built at, so a larger desktop font gives larger windows of the same proportions.
// - Outer geometry in twips (frame, caption and menu bar included) through outerLeft() and the
//   like. Before a window is first shown its frame is estimated from one that was shown. A
//   window is placed before it is created, by its frame, so that what is read back as its place
//   is what was set.
// - On Wayland the compositor places the windows: places are neither set nor read there
//   (placesWindows()), and a fixed-size window that the compositor maximises or makes full
//   screen is given back its own size, never left at a size its surface does not have.
// - Enter presses the focused button if a button has the focus (Qt's auto-default), else the
//   default button; Esc presses the cancel button. This holds on plain windows, not only on
//   dialogs.
// - One instance per window class, reachable by name: Instance<NumberPad>::get() creates the
//   window hidden on first touch, hands it to the class's connect rule (Instance::onCreated:
//   where the program ties its windows together) and runs its load(); unload() runs
//   unloadHandler() and destroys it, so that the next touch creates a fresh one. end() closes
//   every window without their handlers and leaves the event loop.
// - A side window is placed by what it opens beside (Surroundings), not by the windows
//   themselves: the one who connects it says where those are.
#pragma once

#include "toolkit/Twips.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

class QAction;
class QMenuBar;
class QPushButton;

namespace toolkit {

// A row of a window's menu table: a menu of the menu bar (level 0) or one of its items
// (level 1); the caption "-" makes a separator.
struct MenuRow {
    int level;
    const char* name;
    const char* caption;
    const char* shortcut = nullptr; // portable text, "Ctrl+K"
    bool checkable = false;
};

// What a side window opens beside, in pixels, as it is when the window is placed: the main
// window's outer rectangle (none without a main window) and the available area of its screen
// (empty when it has none), and the outer rectangles of the other side windows open now.
struct Surroundings {
    std::optional<QRect> main;
    QRect screenArea;
    QList<QRect> open;
};

class Form : public QWidget {
    Q_OBJECT
public:
    // kDialog: a dialog to assistive technology, modal while it is shown modally.
    enum Option { kPlain = 0, kMenuBar = 1, kSizable = 2, kDialog = 4 };
    // A window of `width` × `height` twips of client area. A sizable window's controls keep
    // their places when it is resized.
    Form(QWidget* parent, Qt::WindowFlags flags, int width, int height, int options = kPlain);

    QWidget* client() const { return m_client; }
    // A length of the window's layout table in pixels, and as twips of the screen.
    int layoutPixels(double twips) const { return qRound(twips * m_scale / kTwipsPerPixel); }
    float layoutTwips(double twips) const { return static_cast<float>(twips * m_scale); }
    QMenuBar* menuBar() const { return m_menuBar; }
    // Creates the menus of the table on the menu bar; each item's action is named after it.
    void buildMenus(std::span<const MenuRow> rows);

    // A window that stays above `owner` without being its child: a child window would share
    // the owner's shortcuts, so the same access key in both would press neither.
    void setOwner(Form* owner) { m_owner = owner; }

    // Where the window's place rule reads what it opens beside; without one, nothing is beside.
    void setSurroundings(std::function<Surroundings()> surroundings) { m_surroundings = std::move(surroundings); }
    Surroundings surroundings() const { return m_surroundings ? m_surroundings() : Surroundings{}; }

    void setDefaultButton(QPushButton* button) { m_default = button; }
    void setCancelButton(QPushButton* button) { m_cancel = button; }

    float outerLeft() const;
    float outerTop() const;
    float outerWidth() const;
    float outerHeight() const;
    void setOuterLeft(float twips);
    void setOuterTop(float twips);
    // The window's outer rectangle in pixels, frame included (estimated before it is shown), at
    // the size it has or, for a fixed size, the size its layout asks.
    QRect outerRect() const;
    // Once a window's place rule has run: a window not wholly on its screen's available area
    // (a monitor that has gone, a place saved at another scale, a side window beside a main
    // window at the edge) is moved just enough to be. The stored place is not rewritten.
    void keepOnScreen();

    // Shows the window modally: the other windows take no input, and the call returns when the
    // window is unloaded.
    void showModal();
    // Shows the window without waiting; one already open is restored if minimised, raised
    // and given the focus, so that opening it again is never a silent no-op.
    void showRaised();
    bool isDialog() const { return m_dialog; }

    // Runs the unload handler, then destroys the window.
    void unload();
    bool isUnloaded() const { return m_unloaded; }

    // Whether the window system lets the program place its windows: X11 does, Wayland does
    // not, and there a place read back is meaningless.
    static bool placesWindows();

    // The screen's size in twips.
    static float screenWidth();
    static float screenHeight();

signals:
    void unloaded();

protected:
    virtual void unloadHandler() {}

    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend void end();
    void destroyWindow();
    QMargins frame() const;
    void learnFrame();
    void place(QPoint topLeft);

    double m_scale;
    QWidget* m_client;
    QMenuBar* m_menuBar = nullptr;
    QPointer<Form> m_owner;
    std::function<Surroundings()> m_surroundings;
    // Placed before its frame was known: checked again once it is.
    bool m_fitOnceFramed = false;
    QPointer<QPushButton> m_default;
    QPointer<QPushButton> m_cancel;
    bool m_unloaded = false;
    bool m_dialog = false;
};

// Ends the program: every window closes without its handlers, and the event loop ends.
void end();

namespace testing {
// Forgets the frames learnt from windows shown so far, as at a new start of the program.
void forgetFrames();
} // namespace testing

template <class F>
class Instance {
public:
    static F& get()
    {
        if (!s_form || s_form->isUnloaded()) {
            s_form = new F;
            if (s_created)
                s_created(*s_form);
            s_form->load();
            s_form->keepOnScreen();
        }
        return *s_form;
    }
    // The window if it exists, without creating it.
    static F* existing() { return s_form && !s_form->isUnloaded() ? s_form.data() : nullptr; }
    // Runs on every window of the class as it is created, before its load(): its signals
    // connected, its owner and surroundings set. One rule per class; a later one replaces it.
    static void onCreated(std::function<void(F&)> rule) { s_created = std::move(rule); }

private:
    static inline QPointer<F> s_form;
    static inline std::function<void(F&)> s_created;
};

} // namespace toolkit
