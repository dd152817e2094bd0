// Form7: the number input pad "数字入力盤", a tool window beside the main window that types
// digits into its price field and runs its calculate command. A screen reader hears its prompt
// when it opens (the window's and the first key's description) and each change it makes to the
// price field; Esc closes it.
#pragma once

#include "Form.h"

class Form7 : public toolkit::Form {
    Q_OBJECT
public:
    Form7();
    // Creation: placed at the main window's right edge, prompt by the main window's direction.
    void load();
    void setPrompt(const QString& prompt);

private:
    void command1Click(int index);
    void command2Click();
    void command3Click();
};
