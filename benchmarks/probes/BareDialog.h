#pragma once
// The baseline window: a bare dialog of the main window's size with a label and four buttons.

#include <QDialog>

class BareDialog : public QDialog
{
public:
    BareDialog();
};
