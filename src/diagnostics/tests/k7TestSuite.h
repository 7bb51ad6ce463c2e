#pragma once
// The base of every test suite: the ordered tests of one kind of instrument, owned by the suite.

#include "k7Test.h"

#include <QString>

#include <memory>
#include <vector>

class k7TestSuite
{
public:
    // title: the translated name; logName: the English one.
    k7TestSuite(const QString& title, const QString& logName);
    // Deletes the tests in index order.
    virtual ~k7TestSuite();

    k7TestSuite(const k7TestSuite&) = delete;
    k7TestSuite& operator=(const k7TestSuite&) = delete;

    virtual unsigned short testCount();
    // The test at index (index < testCount()).
    virtual k7Test* test(unsigned short index);
    virtual QString title();
    virtual QString logName();
    // Appends the test and takes ownership of it.
    virtual void addTest(k7Test* test);

protected:
    // For suites whose name is a literal marked with QT_TRANSLATE_NOOP("QObject", ...).
    explicit k7TestSuite(const char* englishName);

private:
    std::vector<std::unique_ptr<k7Test>> tests_;
    QString title_;
    QString logName_;
};
