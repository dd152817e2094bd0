// TaxRateDialog: the tax rate dialog "税率設定", modal over the main window.
//
// The rate is typed, entered on the keypad, set with the slider (tenths of a percent, 0 to
// 500) or by the standard button. The field and the slider follow each other through their two
// change rules. OK checks the text, stores it exactly as typed as "Zeiritsu", closes and says
// the rate chosen (rateChosen), by which the main window rewrites its rate line and computes
// its results at the new rate; Cancel stores nothing and says nothing.
#pragma once

#include "settings/SettingsStore.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"

class QScrollBar;

class TaxRateDialog : public toolkit::Form {
    Q_OBJECT
public:
    TaxRateDialog();
    // Centred on the screen; the field shows the stored rate, which moves the slider.
    void load();

signals:
    // A rate confirmed by OK and stored, exactly as typed; the dialog has closed.
    void rateChosen(const QString& rate);

private:
    bool text1KeyPress(QChar c);
    void text1Change();
    void hScroll1Change(int value);
    void command1Click(int index);
    void command2Click();
    void command3Click();
    void command5Click();
    void command6Click();

    SettingsStore m_store;
    toolkit::TextBox* m_text1;
    QScrollBar* m_hScroll1;
    QPushButton* m_command1[11] = {}; // the digit keys by index (2 is not used)
};
