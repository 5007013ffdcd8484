// One program run in the test process: the real walk and forms, driven by
// key and mouse events, with the chosen library, recorded messages and an
// end that only counts.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "box.h"
#include "calculation_library.h"
#include "chosen_library.h"
#include "named_control.h"
#include "patience.h"
#include "qt_walk.h"
#include "scratch_directory.h"

namespace forms_test {

using fsf::forms::Form;
using fsf::forms::FormId;

// Notes every window that is shown or hidden, in order.
class WindowLog : public QObject {
  public:
    // A filter on the application object sees the events of every widget in the process, so the
    // log must be created after the QApplication and catches windows made later too.
    WindowLog() { qApp->installEventFilter(this); }
    ~WindowLog() override { qApp->removeEventFilter(this); }
    std::vector<std::string> events;
    // Runs inside the filter, after the entry is in events and before the window itself receives
    // its Show event.
    std::function<void(QWidget*)> on_show;
    bool was_shown(const std::string& name) const {
        for (const auto& e : events)
            if (e == name + " shown") return true;
        return false;
    }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Child widgets get Show and Hide events as well; isWindow keeps only top-level ones, and
        // a window without an object name is left out since its entry could not be told apart.
        if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && o->isWidgetType() &&
            static_cast<QWidget*>(o)->isWindow() && !o->objectName().isEmpty()) {
            events.push_back(o->objectName().toStdString() +
                             (e->type() == QEvent::Show ? " shown" : " hidden"));
            if (e->type() == QEvent::Show && on_show) on_show(static_cast<QWidget*>(o));
        }
        // False passes the event on, so logging never swallows it.
        return false;
    }
};

// The walk holds pointers to the library and messages and a callback into this object, so it is
// declared after them and must end before they do.
struct Journey {
    fsf::test::ScratchDirectory dir{"qt_journey"};
    fsf::RecordingMessages messages;
    int ends = 0;
    fsf::EntryLibrary library{&chosen_entry};
    std::unique_ptr<fsf::forms::QtWalk> walk;

    explicit Journey(fsf::CalculationLibrary* other_library = nullptr,
                     std::filesystem::path program_dir = {}) {
        // The chosen() state outlives a single journey, so it is reset here before the walk starts
        // and again after the walk is gone.
        chosen() = Chosen{};
        fsf::forms::WalkOptions o;
        o.program_dir = program_dir.empty() ? dir.path() : program_dir;
        o.library = other_library ? other_library : &library;
        o.messages = &messages;
        o.end_program = [this] { ++ends; };
        walk = std::make_unique<fsf::forms::QtWalk>(std::move(o));
        walk->start();
    }
    ~Journey() {
        // Destroys the walk while the library and messages it points to still exist.
        walk.reset();
        chosen() = Chosen{};
    }

    std::filesystem::path last_input() const { return dir / "Last_input.txt"; }
    Form* form(FormId id) const { return walk->form(id); }
    bool visible(FormId id) const { return form(id) && form(id)->isVisible(); }
    QWidget* control(FormId id, const char* name) const {
        return form(id) ? form(id)->control(fsf::test::named(name)) : nullptr;
    }
    QLineEdit* edit(FormId id, const char* name) const {
        return qobject_cast<QLineEdit*>(control(id, name));
    }
    void click(FormId id, const char* name) const {
        QWidget* w = control(id, name);
        // On a missing control QVERIFY2 marks the test failed and returns from this helper only;
        // the calling step carries on.
        QVERIFY2(w, name);
        // On the left end, where an option button has its indicator.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    }
    // Sends key events one character at a time, so the text goes in at the cursor as typed input
    // and does not simply replace what the box holds.
    void type(FormId id, const char* box, const char* text) const {
        QLineEdit* e = edit(id, box);
        QVERIFY2(e, box);
        QTest::keyClicks(e, QString::fromLatin1(text));
    }
    // From In_1 with the mode option `option` to the data form that follows.
    void to_data_form(const char* option) const {
        click(FormId::In_1, option);
        click(FormId::In_1, "PB_CONTINUE");
        click(FormId::In_2, "PB_Continue");
    }
    // Through the whole walk to the result form.
    void to_result_form(const char* option) const {
        to_data_form(option);
        to_result_form_from_data_form();
    }
    void to_result_form_from_In_2() const {
        click(FormId::In_2, "PB_Continue");
        to_result_form_from_data_form();
    }
    void to_result_form_from_data_form() const {
        // The mode is read from the form on the screen: with In_3 visible the button is Do_It and
        // the result Output_L, otherwise DoIt on In_4 and Output_P.
        const bool line = visible(FormId::In_3);
        click(line ? FormId::In_3 : FormId::In_4, line ? "Do_It" : "DoIt");
        const FormId out = line ? FormId::Output_L : FormId::Output_P;
        // Keeps the event loop running while it waits, so timers fire and the walk can move on by
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(visible(out), kPatienceMs);
    }
};

}  // namespace forms_test
