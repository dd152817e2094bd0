// NumberPad: the number input pad "数字入力盤", a tool window beside the main window whose keys
// type digits into its price field and run its calculate command. The pad says which key was
// pressed in its signals; the main window, which connects them, edits its field. A screen
// reader hears its prompt when it opens (the window's and the first key's description) and each
// digit key as it is pressed; Esc closes it.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/Form.h"

class NumberPad : public toolkit::Form {
    Q_OBJECT
public:
    NumberPad();
    // Creation: placed at the right edge of the main window of its surroundings, or left of
    // it where the screen has no room on the right.
    void load();
    // The prompt of the main window's direction: "税抜価格の入力".
    void setPrompt(const QString& prompt);

signals:
    void digitPressed(const QString& digit); // its caption: "7"
    void erasePressed();                     // ←
    void clearPressed();                     // AC
    void calculatePressed();                 // 計算

private:
    void command1Click(int index);
    void command2Click();
    void command3Click();

    toolkit::Label* m_label1;        // the prompt
    QPushButton* m_command1[10] = {}; // the digit keys by index; index 0, the 7, carries the prompt too
};
