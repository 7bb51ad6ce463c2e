/*
 * Keeps a suite's translated and English names and its tests in the order they were added, each
 * held by a unique_ptr.
 */
#include "k7TestSuite.h"

#include <QObject>

k7TestSuite::k7TestSuite(const QString& title, const QString& logName) : title_(title), logName_(logName) {}

k7TestSuite::k7TestSuite(const char* englishName)
    : k7TestSuite(QObject::tr(englishName), QString::fromLatin1(englishName))
{
}

k7TestSuite::~k7TestSuite()
{
    for (auto& test : tests_)
        test.reset();
}

unsigned short k7TestSuite::testCount()
{
    // The count is cut to unsigned short, so it wraps beyond 65535 tests.
    return static_cast<unsigned short>(tests_.size());
}

k7Test* k7TestSuite::test(unsigned short index)
{
    // at throws std::out_of_range for an index past the end.
    return tests_.at(index).get();
}

QString k7TestSuite::title()
{
    return title_;
}

QString k7TestSuite::logName()
{
    return logName_;
}

void k7TestSuite::addTest(k7Test* test)
{
    tests_.emplace_back(test);
}
