// The driver cleaner on the simulated machine, in what only the bench shows: a protected key deleted once
// the cleaner has opened its access lists, a machine without a Windows folder, and the instruments
// plugged in.

#include "../../support/temporary_machine.h"
#include "traxftclean_fixture.h"

#include <gtest/gtest.h>

using vistra::bench::InstrumentConfig;
using vistra::bench::InstrumentKind;
using vistra::testing::instrument;
using vistra::testing::TemporaryMachine;

namespace
{

using namespace cleaner_machines;

TEST_F(TraxFTClean, ProtectedKeyIsDeletedAfterAccessIsGranted)
{
    TemporaryMachine machine;
    RegistryImage image = listsPresent();
    image.key(tableInterface219d, ";security: O:BAD:(A;;KR;;;WD)\n")
        .key(tableInterface219d + "\\#", ";security: O:BAD:(A;;KR;;;WD)\n")
        .key(tableInterface219d + "\\#\\Control")
        .key(tableInterface219d + "\\Properties");
    machine.writeRegistry(image.text());

    EXPECT_EQ(clean(), 0);
    const std::string& key = loggedTableInterface219d;
    // The first attempt already deleted what it could (the key below the protected one).
    EXPECT_EQ(std::string(logText()), "DELETING: " + key + "\n" + "SET ALL ACCESS: " + key + "\n" +
                                          "SET ALL ACCESS: " + key + "\\#\n" + "SET ALL ACCESS: " + key +
                                          "\\Properties\n" + noFileLines(windowsFolder()));
    EXPECT_STREQ(errorText(), "");
    EXPECT_EQ(machine.registryText(), listsPresent().text());
}

TEST_F(TraxFTClean, WithoutAWindowsFolderNoFileIsTouched)
{
    TemporaryMachine machine;
    machine.writeRegistry(oldDriverMachine().text());
    auto config = vistra::bench::current();
    config.windows.root = machine.outside() + "/missing";
    vistra::bench::configure(config);

    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_STREQ(errorText(), "can't find the windows folder\n");
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(std::string(errorText()), "can't find the windows folder\n");
    EXPECT_EQ(std::string(logText()).find("DELETING FILE"), std::string::npos);
    EXPECT_NE(std::string(logText()).find("DELETING: System\\CurrentControlSet\\Services\\FT8U245\n"),
              std::string::npos);
}

TEST_F(TraxFTClean, TableIsFoundAmongThePresentUsbDevices)
{
    const struct
    {
        std::vector<InstrumentConfig> instruments;
        bool connected;
    } cases[] = {
        {{}, false},
        {{instrument(InstrumentKind::Pro)}, false},
        {{instrument(InstrumentKind::Pro), instrument(InstrumentKind::Trax)}, true},
        {{instrument(InstrumentKind::Trax)}, true},
    };
    for (const auto& example : cases)
    {
        TemporaryMachine machine(example.instruments);
        EXPECT_EQ(isTableConnected(), example.connected) << example.instruments.size() << " instruments";
    }
    EXPECT_STREQ(logText(), "");
}

} // namespace
