/*
 * Takes program-wide state once and puts it back after every gtest case. A step, when called,
 * reads one piece of state and returns a closure that writes it back. The listener's constructor
 * runs the core steps, then the registered ones, and OnTestEnd calls the collected closures in
 * reverse order. Steps registered after InstallProgramStateReset are never run, because the
 * listener takes its snapshot only in its constructor.
 */
#include "support/programstate.h"

#include "core/config/connectionfile.h"
#include "core/config/icondb.h"
#include "core/config/keyconfig.h"
#include "core/data/kaltordb.h"
#include "core/data/notendatei.h"
#include "core/protect/cryptutils.h"
#include "core/protect/pendingsync.h"
#include "core/services/anmeldung.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/services/sitzungsende.h"
#include "core/services/windowhooks.h"
#include "core/state/wlqdat.h"
#include "shared/atomicfile.h"
#include "shared/clock.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace wlqtest {

namespace {

std::vector<ProgramStateStep>& steps()
{
    // A function-local static is built on first use, so AddProgramStateStep works from static
    // initialisers of other files in any order.
    static std::vector<ProgramStateStep> s;
    return s;
}

// Puts a value back through a setter that returns the one it replaces.
template <class T, class Setter>
std::function<void()> restoreWith(Setter set)
{
    // Reads the current value by swapping in a default-built one and setting it back at once. E.g.
    // with a setter that returns the replaced QString, before holds the current folder and the
    // program is left as it was.
    T before = set(T{});
    set(before);
    return [set, before] { set(before); };
}

// What the core keeps program-wide.
std::vector<ProgramStateStep> coreSteps()
{
    using namespace wlq;
    std::vector<ProgramStateStep> core;
    const auto add = [&core](ProgramStateStep step) { core.push_back(std::move(step)); };
    add([] {
        const ProgramWideState state = SaveProgramWideState();
        return std::function<void()>([state] { RestoreProgramWideState(state); });
    });
    add([] {
        const TDBPasswoerter pw = GetDBPasswoerter();
        return std::function<void()>([pw] { SetDBPasswoerter(pw); });
    });
    add([] {
        // Each setter returns the service it replaces. Passing null and putting the result
        // straight back reads it without changing it.
        DialogService* standard = setStandardDialogService(nullptr);
        setStandardDialogService(standard);
        DialogService* installed = installDialogService(nullptr);
        installDialogService(installed);
        return std::function<void()>([standard, installed] {
            setStandardDialogService(standard);
            installDialogService(installed);
        });
    });
    add([] {
        const WindowHooks hooks = CurrentWindowHooks();
        return std::function<void()>([hooks] { SetWindowHooks(hooks); });
    });
    add([] {
        // This step keeps nothing: after each case its closure brings these pieces of state to
        // fixed starting values.
        return std::function<void()>([] {
            ResetStopRequest();
            ResetStillesEnde(); // an end by signal a case ran shows dialogs again
            Clock::reset();
            EntschluesselungenAbwarten(); // no opening's worker outlives its test
            pendingsync::setDataSyncForTests(nullptr);
            pgp::forgetUnlockedKeys(); // every test unlocks its keys itself
            ResetActiveKeyConfig(); // read again from where the environment points
            // Only with a GUI application object; a plain QCoreApplication has no cursor or
            // pointer to place.
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                SetDefaultCursor();
                // The pointer's place is program-wide: left over a control, the next window
                // shown there gets that control's hint in its caption.
                QCursor::setPos(-10000, -10000);
            }
        });
    });
    add([] { return restoreWith<AtomicFile::FaultFn>(AtomicFile::setFaultForTests); });
    add([] { return restoreWith<AuswahlListeFn>(SetAuswahlListeDialog); });
    add([] { return restoreWith<VerbindungsdateiAuswahl>(SetVerbindungsdateiAuswahl); });
    add([] { return restoreWith<QString>(SetVerbindungsdateiSuchwurzel); });
    add([] { return restoreWith<QString>(SetIconsDBOrdner); });
    add([] {
        // The setter returns the replaced places as an optional; an empty one is put back as null.
        const std::optional<AnmeldungOrte> orte = SetStandardAnmeldungOrte(nullptr);
        SetStandardAnmeldungOrte(orte ? &*orte : nullptr);
        return std::function<void()>([orte] { SetStandardAnmeldungOrte(orte ? &*orte : nullptr); });
    });
    return core;
}

class ProgramStateReset : public ::testing::EmptyTestEventListener {
public:
    ProgramStateReset()
    {
        // The core steps are taken first, so in OnTestEnd's reverse walk their closures run last,
        // after the higher layers' closures.
        for (const ProgramStateStep& step : coreSteps())
            restore_.push_back(step());
        for (const ProgramStateStep& step : steps())
            restore_.push_back(step());
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Reverse order: state taken later is put back first.
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it)
            (*it)();
    }

private:
    std::vector<std::function<void()>> restore_;
};

} // namespace

void AddProgramStateStep(ProgramStateStep step) { steps().push_back(std::move(step)); }

// gtest's listener list takes ownership of the appended listener.
void InstallProgramStateReset() { ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramStateReset); }

} // namespace wlqtest
