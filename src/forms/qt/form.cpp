#include "form.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "qt_adapters.h"
#include "text_fit.h"

namespace fsf::forms {

namespace {

const QColor kValueBlue(0, 0, 255);
const QColor kLightGrey(0xD3, 0xD3, 0xD3);
const QColor kScrollBarGrey(0xC8, 0xC8, 0xC8);
const QColor kAlarmRed(255, 0, 0);

bool is_text_control(const Control& c) { return c.kind != ControlKind::TextBox; }

QString caption_of(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    return {};
}

Qt::Alignment label_alignment(const Control& c) {
    const bool right = c.look == Look::ValueRight;
    // A label's text stands at the top of its rectangle.
    return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

}  // namespace

QFont form_font() {
    QFont font = QGuiApplication::font();
    const QStringList families = QFontDatabase::families();
    // Families of narrow metrics, as the tables' dialog font has, first.
    for (const char* family : {"Liberation Sans Narrow", "Arial Narrow", "Nimbus Sans Narrow",
                               "Liberation Sans", "Arimo", "Arial", "Nimbus Sans", "Helvetica"}) {
        if (families.contains(QString::fromLatin1(family))) {
            font.setFamilies({QString::fromLatin1(family)});
            break;
        }
    }
    // The tables were drawn for the dialog font at this size: the forms keep
    // it whatever size the desktop's own font has.
    font.setPointSizeF(kFormPointSize);
    return font;
}

Form::Form(const FormLayout& layout, std::function<void()> on_close, QWidget* parent)
    : QWidget(parent), layout_(layout), on_close_(std::move(on_close)) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    dpi_ = screen ? screen->logicalDotsPerInch() : 96.0;
    base_font_ = form_font();

    setObjectName(
        QString::fromLatin1(layout_.name.data(), static_cast<qsizetype>(layout_.name.size())));
    setWindowTitle(from_latin1(layout_.caption));
    setFixedSize(twips_to_pixels(layout_.width, dpi_), twips_to_pixels(layout_.height, dpi_));
    setFont(base_font_);

    for (const Control& c : layout_.controls) widgets_.push_back(make_widget(c));
    values_.resize(widgets_.size());

    // Each box and value control is announced by the label of its row.
    for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
        const int l = layout_.controls[i].label;
        if (l < 0) continue;
        auto* row_label = qobject_cast<QLabel*>(widgets_[static_cast<std::size_t>(l)]);
        if (!row_label) continue;
        if (!row_label->buddy()) {
            row_label->setBuddy(widgets_[i]);
        } else if (layout_.controls[i].kind == ControlKind::TextBox) {
            // A second box of the row (the unit letter beside the
            // frequency) carries the row's caption as its own name.
            widgets_[i]->setAccessibleName(row_label->text());
        }
        if (layout_.controls[i].kind == ControlKind::Label) {
            widgets_[i]->setAccessibleDescription(row_label->text());
        }
    }

    QWidget* previous = nullptr;
    for (const std::string& name : layout_.tab_order) {
        QWidget* w = control(name);
        if (!w) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }

    // The captions are fitted when the form is first polished, just before
    // it first shows: a form that start-up creates hidden costs no text
    // measuring until the user reaches it.
}

void Form::fit_texts() {
    fitted_ = true;
    std::vector<std::string> texts;
    for (QWidget* w : widgets_) texts.push_back(to_latin1(caption_of(w)));
    const QtCaptionToolkit toolkit(base_font_, this);
    const std::vector<CaptionFit> fits = fit_form(layout_, texts, toolkit, dpi_, base_point_size());
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (values_[i]) {
            apply_value(i);
        } else {
            apply_fit(i, fits[i], toolkit);
        }
    }
}

bool Form::event(QEvent* e) {
    if (e->type() == QEvent::Polish && !fitted_) fit_texts();
    return QWidget::event(e);
}

QRect Form::pixel_rect(const Control& c) const {
    const PixelRect r = fsf::forms::pixel_rect(c, dpi_);
    return QRect(r.left, r.top, r.width, r.height);
}

QWidget* Form::make_widget(const Control& c) {
    QWidget* w = nullptr;
    const QString caption = from_latin1(c.caption);
    switch (c.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(this);
            label->setTextFormat(Qt::PlainText);
            label->setText(caption);
            label->setAlignment(label_alignment(c));
            w = label;
            break;
        }
        case ControlKind::TextBox: {
            auto* edit = new QLineEdit(this);
            edit->setMaxLength(32767);
            w = edit;
            break;
        }
        case ControlKind::Option: {
            auto* option = new QRadioButton(caption, this);
            if (!options_) {
                options_ = new QButtonGroup(this);
                options_->setExclusive(true);
            }
            options_->addButton(option, c.mode);
            option->installEventFilter(this);
            w = option;
            break;
        }
        case ControlKind::Button:
            w = new QPushButton(caption, this);
            // Enter on the button that has the focus presses it, as Space
            // does; the forms are plain windows, where the toolkit would
            // otherwise leave Enter to dialogs.
            static_cast<QPushButton*>(w)->setAutoDefault(true);
            break;
    }
    w->setObjectName(QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size())));
    w->setGeometry(pixel_rect(c));
    apply_look(w, c);
    return w;
}

void Form::apply_look(QWidget* w, const Control& c) {
    QPalette p = w->palette();
    switch (c.look) {
        case Look::Plain:
            break;
        case Look::Value:
        case Look::ValueRight:
            p.setColor(QPalette::WindowText, kValueBlue);
            break;
        case Look::VersionValue:
            p.setColor(QPalette::WindowText, kValueBlue);
            p.setColor(QPalette::Window, kLightGrey);
            w->setAutoFillBackground(true);
            break;
        case Look::ResultBox:
        case Look::ResultBoxRight:
        case Look::ResultBoxScrollBar: {
            auto* edit = static_cast<QLineEdit*>(w);
            edit->setReadOnly(true);
            edit->setFrame(false);
            // The value's text stands at the top, level with its caption's
            // text beside it, as a label's does.
            edit->setAlignment((c.look == Look::ResultBoxRight ? Qt::AlignRight : Qt::AlignLeft) |
                               Qt::AlignTop);
            edit->setTextMargins(0, 0, 0, 0);
            edit->setContentsMargins(0, 0, 0, 0);
            p.setColor(QPalette::Text, kValueBlue);
            p.setColor(QPalette::Base, c.look == Look::ResultBoxScrollBar
                                           ? kScrollBarGrey
                                           : palette().color(QPalette::Window));
            break;
        }
        case Look::Alarm: {
            p.setColor(QPalette::WindowText, kAlarmRed);
            break;
        }
    }
    w->setPalette(p);
}

double Form::base_point_size() const { return kFormPointSize; }

void Form::apply_fit(std::size_t index, const CaptionFit& fit, const QtCaptionToolkit& toolkit) {
    if (!is_text_control(layout_.controls[index])) return;
    QWidget* w = widgets_[index];
    QFont font = toolkit.font(fit);
    if (layout_.controls[index].look == Look::Alarm) {
        font.setFamilies(QStringList{QStringLiteral("MS Sans Serif")} + base_font_.families());
    }
    w->setFont(font);
    if (auto* label = qobject_cast<QLabel*>(w)) label->setWordWrap(fit.wrap);
}

void Form::set_value_text(std::string_view name, std::string_view text) {
    QWidget* w = control(name);
    const auto it = std::find(widgets_.begin(), widgets_.end(), w);
    if (!w || it == widgets_.end()) return;
    const auto index = static_cast<std::size_t>(it - widgets_.begin());
    values_[index] = std::string(text);
    apply_value(index);
}

std::string Form::value_text(std::string_view name) const {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (!name.empty() && layout_.controls[i].name == name) return values_[i].value_or("");
    }
    return {};
}

void Form::apply_value(std::size_t index) {
    const std::string& value = *values_[index];
    const QtCaptionToolkit toolkit(base_font_, this);
    const ValueFit fit = fit_value(layout_, index, value, toolkit, dpi_, base_point_size());
    QWidget* w = widgets_[index];
    w->setFont(toolkit.font(fit.fit));
    const QString drawn = QtCaptionToolkit::drawn(value, fit);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setWordWrap(fit.fit.wrap);
        label->setText(drawn);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(drawn);
        edit->setCursorPosition(0);
    }
    // The whole value where the control shows only its beginning.
    w->setToolTip(fit.cut ? from_latin1(value) : QString());
}

QWidget* Form::control(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (layout_.controls[i].name == name) return widgets_[i];
    }
    return nullptr;
}

QPoint Form::placement(const QRect& screen, const QSize& size) {
    if (size.width() > screen.width() || size.height() > screen.height()) return screen.topLeft();
    return QPoint(screen.left() + (screen.width() - size.width()) / 2,
                  screen.top() + (screen.height() - size.height()) / 2);
}

void Form::show_placed() {
    if (!placed_) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) move(placement(screen->availableGeometry(), frameGeometry().size()));
        placed_ = true;
    }
    show();
    activateWindow();
    if (QWidget* first = control(layout_.first_focus)) first->setFocus(Qt::OtherFocusReason);
}

bool Form::focusNextPrevChild(bool next) {
    const auto& order = layout_.tab_order;
    if (order.empty()) return QWidget::focusNextPrevChild(next);
    const auto count = static_cast<int>(order.size());
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (control(order[static_cast<std::size_t>(i)]) == focusWidget()) at = i;
    }
    for (int step = 1; step <= count; ++step) {
        const int i = ((at < 0 ? (next ? -1 : 0) : at) + (next ? step : -step) + count) % count;
        QWidget* w = control(order[static_cast<std::size_t>(i)]);
        if (w && w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !options_) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool back = key == Qt::Key_Up || key == Qt::Key_Left;
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    if (!back && !forward) return QWidget::eventFilter(watched, event);
    // The buttons in screen order, top to bottom, as the table lists them.
    const QList<QAbstractButton*> buttons = options_->buttons();
    const auto at = buttons.indexOf(static_cast<QAbstractButton*>(watched));
    if (at < 0) return QWidget::eventFilter(watched, event);
    const auto count = buttons.size();
    QAbstractButton* target = buttons[(at + (forward ? 1 : count - 1)) % count];
    target->setFocus(Qt::OtherFocusReason);
    target->click();
    return true;
}

void Form::closeEvent(QCloseEvent* event) {
    if (!layout_.closing_ends_program) {
        event->ignore();
        return;
    }
    event->accept();
    if (on_close_) on_close_();
}

}  // namespace fsf::forms
