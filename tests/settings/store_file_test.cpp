// LoadSettings and SaveSettings when the store file is no database (Linux keeps the
// registry in a file; a damaged one is never overwritten), and when another process holds it
// locked.
#include <gtest/gtest.h>

#include <string>

#include "settings/persistence.h"
#include "settings/settings.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/platform/linux/registry/store_locker.h"
#include "tests/support/faults.h"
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

// A store another process holds locked longer than the store waits is only in use: a load
// changes nothing and waits for it, a save writes nothing and waits for it, and each is made
// whole once the store is free.
TEST_F(StoreFile, SettingsThatMeetALockedStoreWaitForItAndAreNotLost) {
    regtest::FreshStore store("locked");
    const Fields stored = {TEXT("COM7:"), 19200, 7, 1, 1, 1, 0};
    const Fields chosen = {TEXT("COM9:"), 1200, 8, 2, 2, 2, 1};
    SetSettingsRecord(stored);
    SaveSettings();
    ASSERT_EQ(SettingsWaitingForStore(), SettingsWaiting::Nothing);
    const std::string before = regtest::StoreContent(store.Path());
    SetSettingsRecord(qtest::kStartUpSettings);
    qtest::ShortenSleeps(5000, 200);  // the store's own wait for a lock
    {
        regtest::StoreLocker locker(store.Path());
        ASSERT_TRUE(locker.Holding());
        LoadSettings();
        EXPECT_EQ(CurrentSettings(), qtest::kStartUpSettings);
        EXPECT_EQ(SettingsWaitingForStore(), SettingsWaiting::Load);
    }
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), stored);
    EXPECT_EQ(SettingsWaitingForStore(), SettingsWaiting::Nothing);
    {
        regtest::StoreLocker locker(store.Path());
        ASSERT_TRUE(locker.Holding());
        SetSettingsRecord(chosen);
        SaveSettings();
        EXPECT_EQ(SettingsWaitingForStore(), SettingsWaiting::Save);
    }
    EXPECT_EQ(regtest::StoreContent(store.Path()), before) << "nothing of the save was written";
    SaveSettings();  // as the program does again once the store is free
    EXPECT_EQ(SettingsWaitingForStore(), SettingsWaiting::Nothing);
    SetSettingsRecord(qtest::kStartUpSettings);
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), chosen);
    // A store found damaged after the lock is not waited for (the program would look again and
    // again).
    {
        regtest::StoreLocker locker(store.Path());
        ASSERT_TRUE(locker.Holding());
        LoadSettings();
        EXPECT_EQ(SettingsWaitingForStore(), SettingsWaiting::Load);
    }
    regtest::WriteFileBytes(store.Path(), regtest::GarbageBytes());
    LoadSettings();
    EXPECT_EQ(SettingsWaitingForStore(), SettingsWaiting::Nothing);
    qtest::ShortenSleeps(0, 0);
}

}  // namespace
