/*
 * Builds a form's window from its layout table and keeps it working: fitted captions, result
 * values, Tab and arrow keys, placement and closing. The constructor makes one widget per control,
 * in table order, so an index into layout_.controls is also the index into widgets_ and values_;
 * nearly every method relies on this. Captions are fitted at the first polish, whereas a value is
 * fitted whenever it is written. A value too long for its control is drawn cut, and eventFilter
 * swaps in the whole text while the box has the focus.
 */
#include "form.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "form_behaviour.h"
#include "qt_adapters.h"
#include "text_fit.h"

namespace fsf::forms {

namespace {

QColor qt_colour(const Rgb& c) { return QColor(c.red, c.green, c.blue); }

// Text boxes are left out because apply_fit must not touch their font: a box for typing keeps the
// form's font, and a result box gets its own from apply_value.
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
        // The first installed family wins. Where none of them is installed, the desktop's family
        // stays and only the size below is changed.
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
    : QWidget(parent), layout_(layout), on_close_(std::move(on_close)), values_(layout) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the form is laid out at 96 dpi, where 15 twips make one pixel. The value
    // has to be set before the sizes and rectangles below are computed from it.
    dpi_ = screen ? screen->logicalDotsPerInch() : 96.0;
    base_font_ = form_font();

    setObjectName(
        QString::fromLatin1(layout_.name.data(), static_cast<qsizetype>(layout_.name.size())));
    setWindowTitle(from_latin1(layout_.caption));
    setFixedSize(twips_to_pixels(layout_.width, dpi_), twips_to_pixels(layout_.height, dpi_));
    setFont(base_font_);

    // Exactly one widget is pushed for each control, in table order. Skipping or reordering one
    // would shift the label indices and every lookup that goes through control_index.
    for (const Control& c : layout_.controls) widgets_.push_back(make_widget(c));

    // Each box and value control is announced by the label of its row.
    for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
        const int l = layout_.controls[i].label;
        if (l < 0) continue;
        auto* row_label = qobject_cast<QLabel*>(widgets_[static_cast<std::size_t>(l)]);
        if (!row_label) continue;
        // A label can have only one buddy, so the first control of the row takes it. If controls 5
        // and 6 both name label 4, control 5 becomes the buddy and control 6, where it is a text
        // box, gets the label's text as its accessible name.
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
    for (const ControlId id : layout_.tab_order) {
        QWidget* w = control(id);
        if (!w) continue;
        // Links neighbours pairwise. An id without a widget is skipped and previous stays put, so
        // the chain closes over the gap instead of breaking.
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }

    // The captions are fitted when the form is first polished, just before
    // it first shows: a form that start-up creates hidden costs no text
    // measuring until the user reaches it.
}

void Form::fit_texts() {
    // Set before the work starts, so that a polish event arriving meanwhile cannot start a second
    // fitting.
    fitted_ = true;
    std::vector<std::string> texts;
    for (QWidget* w : widgets_) texts.push_back(to_latin1(caption_of(w)));
    const QtCaptionToolkit toolkit(base_font_, this);
    const std::vector<CaptionFit> fits = fit_form(layout_, texts, toolkit, dpi_, base_point_size());
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        // A value may have been written while the form was still hidden. It is fitted again from
        // its stored text, because the caption fit would replace its font and wrapping.
        if (values_.value(i)) {
            apply_value(i);
        } else {
            apply_fit(i, fits[i], toolkit);
        }
    }
}

bool Form::event(QEvent* e) {
    // The fitting runs before the base class handles the event, and fitted_ limits it to the first
    // polish.
    if (e->type() == QEvent::Polish && !fitted_) fit_texts();
    return QWidget::event(e);
}

QRect Form::pixel_rect(const Control& c) const {
    const PixelRect r = fsf::forms::pixel_rect(c, dpi_);
    return QRect(r.left, r.top, r.width, r.height);
}

// The widgets are children of the form, which deletes them with itself; widgets_ only refers to
// them.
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
            // The group is made with the first option button, so a form without options has none.
            // The mode serves as the button's id in the group, which requires modes to differ
            // within a form.
            if (!options_) {
                options_ = new QButtonGroup(this);
                options_->setExclusive(true);
            }
            options_->addButton(option, c.mode);
            // Lets eventFilter see the arrow keys before the radio button acts on them.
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
    const std::string_view name = c.name();
    w->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    w->setGeometry(pixel_rect(c));
    apply_look(w, c);
    return w;
}

void Form::apply_look(QWidget* w, const Control& c) {
    const LookColours colours = look_colours(c.look);
    const bool edit = c.kind == ControlKind::TextBox;
    QPalette p = w->palette();
    // A line edit draws with the roles Text and Base, a label with WindowText and Window, so the
    // same look needs different roles for the two kinds.
    if (colours.text)
        p.setColor(edit ? QPalette::Text : QPalette::WindowText, qt_colour(*colours.text));
    switch (colours.ground) {
        case Ground::Own:
            break;
        case Ground::LightGrey:
            p.setColor(QPalette::Window, qt_colour(kLightGrey));
            // A label does not paint its background by itself; without this the grey would not
            // show.
            w->setAutoFillBackground(true);
            break;
        case Ground::MenuBar:
            // The toolkit's menu bars stand on the forms' own colour.
            p.setColor(QPalette::Base, palette().color(QPalette::Window));
            break;
        case Ground::ScrollBar:
            p.setColor(QPalette::Base, qt_colour(kScrollBarGrey));
            break;
    }
    if (c.look == Look::ResultBox || c.look == Look::ResultBoxRight ||
        c.look == Look::ResultBoxScrollBar) {
        // The cast is unchecked: these three looks may be given only to a control of kind TextBox,
        // for which make_widget creates a QLineEdit.
        auto* line = static_cast<QLineEdit*>(w);
        line->setReadOnly(true);
        line->setFrame(false);
        // The value's text stands at the top, level with its caption's
        // text beside it, as a label's does.
        line->setAlignment((c.look == Look::ResultBoxRight ? Qt::AlignRight : Qt::AlignLeft) |
                           Qt::AlignTop);
        line->setTextMargins(0, 0, 0, 0);
        line->setContentsMargins(0, 0, 0, 0);
        // For the whole of a value cut short while the box has the keyboard.
        line->installEventFilter(this);
    }
    w->setPalette(p);
}

double Form::base_point_size() const { return kFormPointSize; }

void Form::apply_fit(std::size_t index, const CaptionFit& fit, const QtCaptionToolkit& toolkit) {
    if (!is_text_control(layout_.controls[index])) return;
    QWidget* w = widgets_[index];
    QFont font = toolkit.font(fit);
    if (layout_.controls[index].look == Look::Alarm) {
        // The named family goes first and the form's own families follow as fallbacks where it is
        // not installed.
        font.setFamilies(QStringList{QStringLiteral("MS Sans Serif")} + base_font_.families());
    }
    w->setFont(font);
    if (auto* label = qobject_cast<QLabel*>(w)) label->setWordWrap(fit.wrap);
}

// Stores the value first and then draws it from the store, so later redraws start from the whole
// text and not from a cut one. An id that the form lacks is ignored.
void Form::set_value_text(ControlId id, std::string_view text) {
    const std::optional<std::size_t> index = control_index(layout_, id);
    if (!index) return;
    values_.write(*index, text);
    apply_value(*index);
}

void Form::apply_value(std::size_t index) {
    // The value is dereferenced unchecked, so callers must make sure that one was written:
    // set_value_text has just stored it, and fit_texts tests for it.
    const std::string& value = *values_.value(index);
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
        // Setting the text leaves the cursor at its end, which would scroll a long value out of
        // view at its start.
        edit->setCursorPosition(0);
    }
    // The whole value where the control shows only its beginning.
    w->setToolTip(fit.cut ? from_latin1(value) : QString());
    values_.drawn(index, fit.cut);
}

void Form::set_menu_bar(QMenuBar* bar) {
    bar->setParent(this);
    const int height = bar->sizeHint().height();
    bar->setGeometry(0, 0, width(), height);
    // client_top_ is the height already given to a menu bar, so only the difference is applied.
    // From 0, a bar of 22 pixels moves the controls down by 22 and makes the form 22 taller;
    // replacing it by one of 25 adds only 3. The area below the bar thus keeps its size.
    for (QWidget* w : widgets_) w->move(w->pos() + QPoint(0, height - client_top_));
    setFixedSize(width(), this->height() + height - client_top_);
    client_top_ = height;
    menu_bar_ = bar;
    // Changing a widget's parent hides it, so the bar has to be shown explicitly.
    bar->show();
}

QWidget* Form::control(ControlId id) const {
    const std::optional<std::size_t> index = control_index(layout_, id);
    return index ? widgets_[*index] : nullptr;
}

QPoint Form::placement(const QRect& screen, const QSize& size) {
    const PixelPoint at =
        fsf::forms::placement({screen.left(), screen.top(), screen.width(), screen.height()},
                              size.width(), size.height());
    return QPoint(at.x, at.y);
}

void Form::show_placed() {
    // Only the first call places the form; later ones leave it where the user has moved it.
    if (!placed_) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) move(placement(screen->availableGeometry(), frameGeometry().size()));
        placed_ = true;
    }
    // Activation works only on a visible window, so show comes first.
    show();
    activateWindow();
    if (QWidget* first = control(layout_.first_focus)) first->setFocus(Qt::OtherFocusReason);
}

// Tab and Shift+Tab follow the table through tab_step, which is told to accept only visible and
// enabled widgets. A form with an empty Tab order falls back on the toolkit's own. When the focus
// is on none of the table's widgets, from is empty and tab_step chooses without a starting point.
// Returning false tells the toolkit that no widget took the focus.
bool Form::focusNextPrevChild(bool next) {
    if (layout_.tab_order.empty()) return QWidget::focusNextPrevChild(next);
    const auto here = std::find(widgets_.begin(), widgets_.end(), focusWidget());
    const std::optional<std::size_t> from =
        here == widgets_.end() ? std::nullopt
                               : std::optional(static_cast<std::size_t>(here - widgets_.begin()));
    const auto to = tab_step(layout_, from, next, [this](std::size_t i) {
        return widgets_[i]->isVisibleTo(this) && widgets_[i]->isEnabled();
    });
    if (!to) return false;
    widgets_[*to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Serves two kinds of watched widget: result boxes for focus changes and option buttons for arrow
// keys. Focus events are always passed on after the text is swapped, since the widget must still
// handle them itself; a key press is consumed only when it moved the selection.
bool Form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const auto here = std::find(widgets_.begin(), widgets_.end(), watched);
        const auto i = static_cast<std::size_t>(here - widgets_.begin());
        if (here == widgets_.end()) return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::FocusIn) {
            // A null pointer means there is nothing to swap. Otherwise the whole text replaces the
            // drawn one, so the user can scroll through it and select it.
            if (const std::string* whole = values_.keyboard_came(i)) {
                auto* edit = static_cast<QLineEdit*>(*here);
                edit->setText(from_latin1(*whole));
                edit->setCursorPosition(0);
            }
        } else if (values_.keyboard_left(i)) {
            // Fits the stored value again, which brings back the shortened text and its tooltip.
            apply_value(i);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    std::optional<Arrow> arrow;
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            arrow = Arrow::Up;
            break;
        case Qt::Key_Down:
            arrow = Arrow::Down;
            break;
        case Qt::Key_Left:
            arrow = Arrow::Left;
            break;
        case Qt::Key_Right:
            arrow = Arrow::Right;
            break;
        default:
            break;
    }
    const auto here = std::find(widgets_.begin(), widgets_.end(), watched);
    if (!arrow || here == widgets_.end()) return QWidget::eventFilter(watched, event);
    const auto to = arrow_step(layout_, static_cast<std::size_t>(here - widgets_.begin()), *arrow);
    // With no button to go to, the key goes on to the widget, so arrow keys still move the cursor
    // in a result box.
    if (!to) return QWidget::eventFilter(watched, event);
    auto* target = static_cast<QAbstractButton*>(widgets_[*to]);
    target->setFocus(Qt::OtherFocusReason);
    // click selects the button and emits the same signal as a mouse click, which merely checking
    // it would not. The event is then consumed, or the radio button's own arrow handling would
    // move the selection a second time.
    target->click();
    return true;
}

void Form::closeEvent(QCloseEvent* event) {
    // A form that must stay open ignores the request and returns before on_close_, so its owner
    // hears nothing of the attempt.
    if (!layout_.closing_ends_program) {
        event->ignore();
        return;
    }
    event->accept();
    if (on_close_) on_close_();
}

}  // namespace fsf::forms
