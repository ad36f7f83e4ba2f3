/*
 * Checks the interface layer with two small fakes: identifier text, reference counting, interface
 * queries and the lookup of global services. The fake wizard moves a shared counter as it is
 * created and destroyed, which shows when the last reference goes. The other fake joins two
 * interface chains, so a query has to pick the right one. The service test replaces the global
 * services object and clears it again at its end.
 */
#include "ota/uNotifierObject.h"
#include "ota/uOpenTools.h"

#include <gtest/gtest.h>

using namespace ota;

namespace {

// Must be back at 0 after each test, since the tests share it.
int GLiveWizards = 0;

class TFakeWizard : public TNotifierObject<IOTAWizard> {
public:
    TFakeWizard() { ++GLiveWizards; }
    ~TFakeWizard() override { --GLiveWizards; }
    std::string GetIDString() override { return "Fake.Wizard"; }
    std::string GetName() override { return "Fake"; }
    TWizardState GetState() override { return 0; }
    void Execute() override {}
};

// Two unrelated chains in one object: each query must hand out the right sub-object.
class TEditorAndOptions : public TInterfacedObject<IOTAEditBuffer, IOTAProjectOptions> {
public:
    std::string GetFileName() override { return "a.pas"; }
    void Show() override {}
    TComPtr<IOTAEditReader> CreateReader() override { return {}; }
    TComPtr<IOTAEditWriter> CreateUndoableWriter() override { return {}; }
    TComPtr<IOTABufferOptions> GetBufferOptions() override { return {}; }
    TComPtr<IOTAEditView> GetTopView() override { return {}; }
    // Echoes the name, proving that the call reached the options part of the object.
    std::string GetOptionValue(const std::string& name) override { return "value of " + name; }
};

} // namespace

TEST(GUID, ParsesAndPrintsTheRegistryForm)
{
    // Being constexpr, the parse runs at compile time, so a wrong field stops the build.
    constexpr TGUID g = StringToGUID("{B75C0CE3-EEA6-11D1-9504-00608CCBF153}");
    static_assert(g.D1 == 0xB75C0CE3 && g.D2 == 0xEEA6 && g.D3 == 0x11D1);
    EXPECT_EQ(g.ToString(), "{B75C0CE3-EEA6-11D1-9504-00608CCBF153}");
    EXPECT_EQ(IInterface::IID.ToString(), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_FALSE(IOTAWizard::IID == IOTANotifier::IID);
}

TEST(Interface, LastReleaseDestroysTheObject)
{
    {
        TComPtr<IOTAWizard> wizard = MakeInterfaced<TFakeWizard>();
        EXPECT_EQ(GLiveWizards, 1);
        TComPtr<IOTAWizard> copy = wizard;
        // A reference through a base interface counts on the same object, so it outlives both
        // wizard pointers.
        TComPtr<IOTANotifier> notifier = Supports<IOTANotifier>(wizard);
        ASSERT_TRUE(notifier);
        wizard.Reset();
        copy.Reset();
        EXPECT_EQ(GLiveWizards, 1) << "the notifier reference still holds it";
    }
    EXPECT_EQ(GLiveWizards, 0);
}

TEST(Interface, QueriesWalkEachChainAndFailForOthers)
{
    TComPtr<IOTAEditBuffer> buffer = MakeInterfaced<TEditorAndOptions>();
    EXPECT_EQ(Supports<IOTAEditor>(buffer)->GetFileName(), "a.pas");
    EXPECT_EQ(Supports<IOTASourceEditor>(buffer)->GetFileName(), "a.pas");
    EXPECT_EQ(Supports<IOTAOptions>(buffer)->GetOptionValue("X"), "value of X");
    EXPECT_TRUE(Supports<IInterface>(buffer));
    EXPECT_FALSE(Supports<IOTAModule>(buffer));
    // Supports answers a missing interface with an empty pointer, As with an exception.
    EXPECT_THROW(As<IOTAModule>(buffer), EIntfCastError);
}

TEST(Interface, MissingServiceRaises)
{
    SetBorlandIDEServices(nullptr);
    EXPECT_THROW(Service<IOTAWizardServices>(), EIntfCastError);
    TComPtr<IOTAWizard> wizard = MakeInterfaced<TFakeWizard>();
    // A services object lacking the wanted interface must fail just as none at all does.
    SetBorlandIDEServices(wizard.Get());
    EXPECT_THROW(Service<IOTAWizardServices>(), EIntfCastError);
    SetBorlandIDEServices(nullptr);
}
