// LoadSettings and SaveSettings when the store file is no database (Linux keeps the
// registry in a file; a damaged one is never overwritten).
#include <gtest/gtest.h>

#include <string>

#include "settings/persistence.h"
#include "settings/settings.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/support/settings_record.h"

namespace {

using Fields = qtest::SettingsFields;
using qtest::CurrentSettings;
using qtest::SetSettingsRecord;

class StoreFile : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsRecord(qtest::kStartUpSettings); }
    void TearDown() override { SetSettingsRecord(qtest::kStartUpSettings); }
};

TEST_F(StoreFile, AnUnavailableStoreLeavesTheStartUpValuesAndWritesNothing) {
    regtest::FreshStore damaged("damaged");
    std::string garbage(4096, '\x7f');
    regtest::WriteFileBytes(damaged.Path(), garbage);
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), qtest::kStartUpSettings);
    SetSettingsRecord({TEXT("COM9:"), 1200, 7, 1, 1, 1, 1});
    SaveSettings();
    EXPECT_EQ(regtest::ReadFileBytes(damaged.Path()), garbage);
    EXPECT_EQ(CurrentSettings(), (Fields{TEXT("COM9:"), 1200, 7, 1, 1, 1, 1}));
}

}  // namespace
