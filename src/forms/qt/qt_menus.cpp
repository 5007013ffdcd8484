#include "qt_menus.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>

#include "form.h"
#include "qt_adapters.h"

namespace fsf::forms {

namespace {

// The property by which an action names its command.
constexpr const char* kCommandProperty = "fsf_menu_command";

// Ctrl+C in a line edit is the edit's own copy, even without a selection:
// where the box has none, the key is left to the form's Copy results.
class CopyKeyToForm : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit || !key->matches(QKeySequence::Copy) || edit->hasSelectedText()) return false;
        // Not accepted: the key goes on to the shortcuts of the window.
        key->ignore();
        return true;
    }
};

QString from_path(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}

std::filesystem::path to_path(const QString& s) {
    return std::filesystem::path(s.toStdU16String());
}

// The save dialog, taking the name typed into its name box as one name.
// The toolkit's own dialog reads a name with quotes as a list of quoted
// names and keeps only what stands inside them, so that `my "x" file` would
// be saved as `x`, without a word.
class SaveDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    // The file chosen: the name typed, where it holds a quote.
    QString chosen() const {
        if (!quoted_.isEmpty()) return quoted_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    }

    void accept() override {
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || !name->text().contains(QLatin1Char('"'))) {
            QFileDialog::accept();
            return;
        }
        QString file = QDir(directory().absolutePath()).filePath(name->text());
        if (QFileInfo(file).suffix().isEmpty() && !defaultSuffix().isEmpty())
            file += QLatin1Char('.') + defaultSuffix();
        const QFileInfo info(file);
        if (info.isDir()) {
            setDirectory(file);
            name->clear();
            return;
        }
        if (info.exists() &&
            QMessageBox::warning(
                this, windowTitle(),
                tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        quoted_ = file;
        QDialog::accept();
    }

  private:
    QString quoted_;
};

}  // namespace

QString menu_text(const MenuItem& item) {
    QString text = from_latin1(item.caption);
    if (item.opens_dialog) text += QChar(0x2026);
    return text;
}

void add_form_menus(Form& form, FormEvents& events) {
    const FormId id = form.id();
    const std::vector<Menu>& menus = form_menus(id);
    if (menus.empty()) return;
    auto* bar = new QMenuBar(&form);
    bar->setObjectName(QStringLiteral("menu_bar"));
    // The menus keep the desktop's own type, as every program's menus do.
    bar->setFont(QFont());
    bool copy_key = false;
    for (const Menu& m : menus) {
        QMenu* menu = bar->addMenu(from_latin1(m.title));
        menu->setFont(QFont());
        for (const MenuItem& item : m.items) {
            QAction* action = menu->addAction(menu_text(item));
            action->setProperty(kCommandProperty, command_number(item.command));
            if (item.shortcut.ctrl_letter) {
                action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut.text())));
                action->setShortcutContext(Qt::WindowShortcut);
                copy_key = copy_key || item.shortcut.yields_to_selection;
            }
            QObject::connect(
                action, &QAction::triggered, &form,
                [&events, id, command = item.command] { events.menu_chosen(id, command); });
        }
    }
    form.set_menu_bar(bar);
    if (copy_key) {
        auto* filter = new CopyKeyToForm(&form);
        for (QLineEdit* edit : form.findChildren<QLineEdit*>()) edit->installEventFilter(filter);
    }
}

QAction* menu_action(const Form& form, MenuCommand command) {
    QMenuBar* bar = form.menu_bar();
    if (!bar) return nullptr;
    for (QAction* top : bar->actions()) {
        if (!top->menu()) continue;
        for (QAction* a : top->menu()->actions()) {
            if (a->property(kCommandProperty).toInt() == command_number(command)) return a;
        }
    }
    return nullptr;
}

QString filter_text(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const std::string& p : f.patterns) patterns << QString::fromLatin1(p);
        parts << from_latin1(f.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                     QLatin1Char(')');
    }
    return parts.join(QStringLiteral(";;"));
}

std::optional<std::filesystem::path> open_file_dialog(QWidget* parent, const FileDialog& dialog) {
    const QString file = QFileDialog::getOpenFileName(
        parent, from_latin1(dialog.title), from_path(dialog.folder), filter_text(dialog.filters));
    if (file.isEmpty()) return std::nullopt;
    return to_path(file);
}

std::optional<std::filesystem::path> save_file_dialog(QWidget* parent, const FileDialog& dialog) {
    SaveDialog d(parent, from_latin1(dialog.title), from_path(dialog.folder),
                 filter_text(dialog.filters));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension takes the chosen kind's.
    auto suffix_of = [](const QString& filter) {
        const auto star = filter.indexOf(QStringLiteral("*."));
        if (star < 0) return QString();
        const auto end = filter.indexOf(QRegularExpression(QStringLiteral("[ )]")), star);
        return filter.mid(star + 2, end < 0 ? -1 : end - star - 2);
    };
    const QString first = filter_text({dialog.filters.front()});
    d.setDefaultSuffix(suffix_of(first));
    QObject::connect(&d, &QFileDialog::filterSelected, &d, [&d, suffix_of](const QString& filter) {
        d.setDefaultSuffix(suffix_of(filter));
    });
    if (!dialog.file_name.empty()) d.selectFile(from_latin1(dialog.file_name));
    if (d.exec() != QDialog::Accepted || d.chosen().isEmpty()) return std::nullopt;
    return to_path(d.chosen());
}

}  // namespace fsf::forms
