// MiniCalculator: the mini calculator "新･ミニ電卓", a window left of the main window.
//
// It holds a CalcEngine for one opening, binds buttons and keys to the engine's operations and
// shows its entry (Text1), running value (Label1) and recall flag (Command11). A refused key
// beeps. Nothing passes between it and the tax computation but the clipboard.
#pragma once

#include "core/CalcEngine.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"

class MiniCalculator : public toolkit::Form {
    Q_OBJECT
public:
    MiniCalculator();
    // Placed so that its right edge meets the left edge of the main window of its
    // surroundings, tops aligned.
    void load();

private:
    bool text1KeyPress(QChar c);
    void text1Change();
    void command12Click();
    // Beeps when the engine refused, then shows the engine's state.
    void answer(bool accepted);
    void showEngine();

    CalcEngine m_engine;
    toolkit::TextBox* m_text1;
    toolkit::Label* m_label1;     // the running value
    QPushButton* m_command11;     // memory recall, enabled while there is one
};
