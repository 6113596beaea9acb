// SiteEntryCellDelegate: the cell editor of the site book table. It edits a
// cell in a one-line field that refuses any TAB, CR or LF (typed or pasted:
// the site book file uses them as separators), and edits the "Password"
// column in password mode, so the password shows as dots while it is typed.
// Main thread only.
#pragma once
#include <QStyledItemDelegate>

namespace vyx {

class SiteEntryCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace vyx
