#pragma once
// The emergency restore: writes a backup file of an instrument's whole memory back to the instrument
// over the program's own USB access. The user types the instrument's serial number, which must match
// the one stored in the backup, so that a backup does not land on the wrong instrument.

#include "DeviceContext.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <span>

class QLabel;
class QLineEdit;
class QPushButton;

class k7Aid_RestoreDialog : public QDialog
{
    Q_OBJECT

public:
    explicit k7Aid_RestoreDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                 Qt::WindowFlags flags = {});

    QLabel* textLabelSerialNumber;
    QLineEdit* lineEditSerialNumber;
    QLabel* textLabelWarning;
    QPushButton* buttonCancel;
    QPushButton* buttonRestore;

    // The serial number stored in a backup image (its low 24 bits), found through the image's
    // allocation table; none when the table is not of version 1 or holds no serial number record.
    virtual std::optional<std::uint32_t>
    serialFromImage(std::span<const std::uint8_t, eepromImageSize> image);

public slots:
    // Asks for the backup file, checks it and the serial number, writes it, tells the outcome and
    // closes the dialog.
    virtual void onRestore();

protected slots:
    virtual void languageChange();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The window's picture, which also fixes its size, and the buttons' part of it.
    virtual void polish();

private:
    void restoreFromChosenFile();
    void criticalMessage(const QString& text);
};
