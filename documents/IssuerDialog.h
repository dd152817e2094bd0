// IssuerDialog: 発行者の設定, the issuer's profile for the bill's documents, entered once and
// stored with the settings (IssuerProfile): name, registration number, address, telephone, bank
// account and the next document number.
//
// The registration number is checked as it is typed (Invoice::checkRegistration): a number
// whose check digit does not match, or that is not T and 13 digits, gets a warning in plain
// words under the field, which the user may accept, since a one-digit typo is what it catches.
// Built with Qt layouts, the fields scrolled where the screen is too small for them (OK and
// キャンセル always in sight); OK stores, Cancel leaves the stored profile as it was.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;

class IssuerDialog : public QDialog {
    Q_OBJECT
public:
    explicit IssuerDialog(QWidget* parent);

    // Stores the fields; false when the settings could not be written.
    bool save() const;

private:
    void registrationChange();

    QLineEdit* m_name;
    QLineEdit* m_registration;
    QLabel* m_warning;
    QPlainTextEdit* m_address;
    QLineEdit* m_telephone;
    QPlainTextEdit* m_bankAccount;
    QSpinBox* m_nextNumber;
    QScrollArea* m_fields;
    int m_shownNumber; // a stored number beyond the field's range is kept unless changed
};
