/*
 * Builds the site book's cell editors: a frameless one-line field whose validator refuses TAB, CR
 * and LF, and writes back only text the validator accepts.
 */
#include "app/site_entry_cell_delegate.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "sites/site_book_model.h"

namespace vyx {

QWidget* SiteEntryCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  // One line without TAB (SiteBookModel::isEditableValue).
  const QRegularExpression storable(QStringLiteral("[^\\t\\r\\n]*"));
  // The validator must match the whole text, so one separator character makes the input invalid;
  // parented to the editor, it is deleted with it.
  editor->setValidator(new QRegularExpressionValidator(storable, editor));
  if (index.column() == SiteBookModel::kPassword) editor->setEchoMode(QLineEdit::Password);
  return editor;
}

void SiteEntryCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(index.data(Qt::EditRole).toString());
}

void SiteEntryCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  // Refused input, or an editor that is not a line edit, leaves the model cell as it was.
  if (!line || !line->hasAcceptableInput()) return;
  model->setData(index, line->text(), Qt::EditRole);
}

}  // namespace vyx
