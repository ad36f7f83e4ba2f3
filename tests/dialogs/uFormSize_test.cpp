/*
 * Takes a dialog's size to the settings store and back, under value names built from the form's
 * run-time class. Forms load their size after construction and save it from the base destructor,
 * so each test declares its temporary store before its forms: the store then outlives the last
 * save. The modal helpers queue a callback, run the form and report the outer size, which can be
 * compared with the stored width and height. Client sizes are 4 pixels smaller each way, because
 * the offscreen frame takes 2 on each side.
 */
#include "dialogs/uFormSize.h"
#include "platform/uRegistry.h"
#include "platform/uSettings.h"
#include "tests/dialogs/uModalDriver.h"
#include "tests/platform/uTempStore.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testforms {

// A finder-like dialog: design size 300 x 200, minimum 150 x 100; saves its size when destroyed.
class TFrmUnitFinder : public QDialog {
    Q_OBJECT
public:
    // Loading is left to Create and to subclasses: while this constructor runs, the object's
    // run-time class is still TFrmUnitFinder, so a load here would use the wrong name for a
    // subclass.
    TFrmUnitFinder()
    {
        resize(300, 200);
        setMinimumSize(150, 100);
    }
    // For a subclass this runs when its own part is already destroyed and virtual calls resolve to
    // this class. The size is still expected under the subclass's name.
    ~TFrmUnitFinder() override { lokset::SaveFormSize(*this); }
    static TFrmUnitFinder* Create()
    {
        auto* form = new TFrmUnitFinder;
        lokset::LoadFormSize(*form);
        return form;
    }
};

// A subclass whose size is its own, although its base destructor saves it.
class TFrmUnitAdder : public TFrmUnitFinder {
    Q_OBJECT
public:
    // In this body the run-time class is TFrmUnitAdder, so its own values are looked up. With none
    // stored, the 300 x 200 set by the base constructor stays.
    TFrmUnitAdder() { lokset::LoadFormSize(*this); }
};

} // namespace testforms

namespace {

using testforms::TFrmUnitAdder;
using testforms::TFrmUnitFinder;

std::string SizeText(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Shows `form` modally, resizes it to `client` and closes it with Cancel; the outer size it had.
std::string ResizeAndCancel(QDialog& form, QSize client)
{
    std::string outer;
    // Queued before exec, which blocks until the dialog closes. The frame is measured before
    // reject, while the dialog is visible, since a window has no known frame until it is shown.
    WhenModal([&](QWidget& dialog) {
        dialog.resize(client);
        outer = SizeText(dialog.frameGeometry().size());
        static_cast<QDialog&>(dialog).reject();
    });
    form.exec();
    return outer;
}

// The outer size `form` has once shown.
std::string ShownSize(QDialog& form)
{
    std::string outer;
    WhenModal([&](QWidget& dialog) {
        outer = SizeText(dialog.frameGeometry().size());
        static_cast<QDialog&>(dialog).accept();
    });
    form.exec();
    return outer;
}

// Opens the key for reading and without creating it, so that looking leaves the store as it was.
std::string Stored(const std::string& name)
{
    platform::TRegistry reg(platform::KEY_READ);
    if (!reg.OpenKey(platform::cLoksetKey, false))
        return "<no key>";
    return reg.ValueExists(name) ? std::to_string(reg.ReadInteger(name)) : "<none>";
}

} // namespace

TEST(FormSize, ClassNameIsTheRunTimeClassWithoutNamespace)
{
    TTempStore store;
    TFrmUnitAdder adder;
    EXPECT_EQ(lokset::FormClassName(adder), "TFrmUnitAdder");
    QDialog plain;
    EXPECT_EQ(lokset::FormClassName(plain), "QDialog");
}

TEST(FormSize, NoKeyKeepsTheDesignSizeAndCreatesNothing)
{
    TTempStore store;
    std::unique_ptr<TFrmUnitFinder> finder(TFrmUnitFinder::Create());
    EXPECT_EQ(SizeText(finder->size()), "300x200");
    // Checked while the form is alive, because its destructor saves and would create the file.
    EXPECT_EQ(store.Text(), "<no file>");
}

TEST(FormSize, CancelledDialogSavesItsSizeAndTheNextOpensAtIt)
{
    TTempStore store;
    std::string saved;
    {
        std::unique_ptr<TFrmUnitFinder> finder(TFrmUnitFinder::Create());
        saved = ResizeAndCancel(*finder, {420, 310});
    }
    EXPECT_EQ(Stored("TFrmUnitFinder-Width") + "x" + Stored("TFrmUnitFinder-Height"), saved)
        << "the outer size, frame included";
    // Each round saves again on destruction. If an outer size were loaded as a client size, the
    // dialog would grow by 4 pixels a round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<TFrmUnitFinder> finder(TFrmUnitFinder::Create());
        EXPECT_EQ(ShownSize(*finder), saved) << "opened at the saved size, without creeping";
    }
    EXPECT_EQ(Stored("TFrmUnitFinder-Width") + "x" + Stored("TFrmUnitFinder-Height"), saved);

    // Another class keeps its own size, and saves under its own name from the base destructor.
    {
        TFrmUnitAdder adder;
        EXPECT_EQ(SizeText(adder.size()), "300x200");
        ResizeAndCancel(adder, {500, 400});
    }
    TFrmUnitAdder adder;
    EXPECT_EQ(SizeText(adder.size()), "500x400");
    std::unique_ptr<TFrmUnitFinder> finder(TFrmUnitFinder::Create());
    EXPECT_EQ(SizeText(finder->size()), "420x310");
}

TEST(FormSize, StoredValuesApplyOneByOneWithinTheMinimum)
{
    struct Row {
        const char* name;
        int width; // 0: not stored
        int height;
        const char* client; // offscreen frames add 2 px on each side
    };
    // Stored sizes are outer ones: 400 - 4 gives a client width of 396, and 254 - 4 a height of
    // 250. For 10 x 10 the result would be 6 x 6, so the minimum of 150 x 100 applies.
    const Row rows[] = {
        {"width only", 400, 0, "396x200"},
        {"height only", 0, 254, "300x250"},
        {"below the minimum", 10, 10, "150x100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TTempStore store;
        {
            platform::TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(platform::cLoksetKey, true));
            if (row.width)
                reg.WriteInteger("TFrmUnitFinder-Width", row.width);
            if (row.height)
                reg.WriteInteger("TFrmUnitFinder-Height", row.height);
        }
        TFrmUnitFinder form;
        lokset::LoadFormSize(form);
        EXPECT_EQ(SizeText(form.size()), row.client);
    }
}

TEST(FormSize, WrongTypeRaisesOnLoadAndSavingNeverRaises)
{
    TTempStore store;
    {
        platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(platform::cLoksetKey, true));
        reg.WriteString("TFrmUnitFinder-Width", "300");
    }
    TFrmUnitFinder form;
    EXPECT_THROW(lokset::LoadFormSize(form), platform::ERegistryException);
    EXPECT_TRUE(lokset::SaveFormSize(form)) << "a write replaces the type";
    // The unchanged client width of 300 plus the 4 pixels of frame.
    EXPECT_EQ(Stored("TFrmUnitFinder-Width"), "304");

    // A store that cannot be created: nothing is saved, and nothing raised.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(store.FileName()));
    // The form is destroyed before the store and saves once more with this setting in place. An
    // exception leaving that destructor would end the program.
    EXPECT_FALSE(lokset::SaveFormSize(form));
}

#include "uFormSize_test.moc"
