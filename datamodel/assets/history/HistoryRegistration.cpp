/*
 * Registers the seven history record classes by type; the plain THistoryChild is not among them.
 */
#include "datamodel/assets/history/HistoryItems.h"

namespace quil {

QUIL_REGISTER_CLASSES(THistoryItem, TAssetHistory, TCustomFieldValueHistory, TAssetLinkedItemHistory, TAssetLinkHistory,
                      TAssetClientLinkHistory, TAssetDocumentLinkHistory);

} // namespace quil
