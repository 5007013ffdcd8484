// One form built from its table: the controls at their twip geometry, the
// looks, the Tab order, the first focus and the fonts that show every
// caption whole.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caption_fit.h"
#include "form_behaviour.h"
#include "form_layouts.h"
#include "text_fit.h"

class QButtonGroup;
class QMenuBar;

namespace fsf::forms {

class Form : public QWidget {
    Q_OBJECT
  public:
    // `on_close` runs when the user closes the form (not for Wait, whose
    // closing changes nothing).
    Form(const FormLayout& layout, std::function<void()> on_close, QWidget* parent = nullptr);

    const FormLayout& layout() const { return layout_; }
    FormId id() const { return layout_.id; }
    QWidget* control(ControlId id) const;
    template <class T>
    T* control_as(ControlId id) const {
        return qobject_cast<T*>(control(id));
    }
    const std::vector<QWidget*>& widgets() const { return widgets_; }
    QButtonGroup* options() const { return options_; }

    // Placed on the screen (centred, or at its top left corner when the
    // screen is smaller), shown, and the first control focused.
    void show_placed();
    // Writes a value control's text (Latin-1) and fits its font; a value
    // too wide for its control even at the smallest size shows its
    // beginning and the cut sign, and the whole in its tooltip.
    void set_value_text(ControlId id, std::string_view text);
    // The whole value last written to a value control, however it is drawn.
    std::string value_text(ControlId id) const { return values_.text(id); }

    // Where a form of `size` opens on a screen whose free area is `screen`.
    static QPoint placement(const QRect& screen, const QSize& size);
    // The pixel rectangle of a table row on this form.
    QRect pixel_rect(const Control& c) const;

    // Puts the menu bar above the client area: the form grows by its
    // height, and the client area with every control moves down under it,
    // each control staying where the table puts it within the client area.
    void set_menu_bar(QMenuBar* bar);
    QMenuBar* menu_bar() const { return menu_bar_; }
    // The top of the client area in the form: the menu bar's height.
    int client_top() const { return client_top_; }

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* event) override;
    // Tab and Backtab follow the form's table, option buttons included.
    bool focusNextPrevChild(bool next) override;
    // The arrow keys move the selection among the option buttons; a result
    // box cut short shows the whole value while it has the keyboard.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* make_widget(const Control& c);
    void apply_look(QWidget* w, const Control& c);
    void fit_texts();
    void apply_fit(std::size_t index, const CaptionFit& fit, const QtCaptionToolkit& toolkit);
    double base_point_size() const;
    void apply_value(std::size_t index);

    const FormLayout& layout_;
    std::function<void()> on_close_;
    std::vector<QWidget*> widgets_;  // in the order of the table
    FormValues values_;
    QButtonGroup* options_ = nullptr;
    double dpi_;
    QFont base_font_;
    bool placed_ = false;
    bool fitted_ = false;
    QMenuBar* menu_bar_ = nullptr;
    int client_top_ = 0;
};

// The font of the forms: a family whose widths suit the tables where one is
// installed (the toolkit's default otherwise), at the forms' size.
QFont form_font();

}  // namespace fsf::forms
