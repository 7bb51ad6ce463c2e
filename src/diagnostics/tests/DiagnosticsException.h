#pragma once
// The application's own exception: a message text for whoever catches it.

#include <QString>

class DiagnosticsException
{
public:
    explicit DiagnosticsException(const QString& message);
    virtual ~DiagnosticsException();

    DiagnosticsException(const DiagnosticsException&) = default;
    DiagnosticsException& operator=(const DiagnosticsException&) = default;

    QString message() const;

private:
    QString message_;
};
