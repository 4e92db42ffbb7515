#pragma once
// Who an Outlook item is from and to, as names and Internet addresses: a
// recipient row's, the sender's (an Exchange sender's Internet address is in
// other properties than the one its address type names).

#include "Properties.h"

namespace qm::engine::outlook {

struct Mailbox {
    QString name;
    QString address; // an Internet address; empty when the item has none
};

// The recipient of a recipient row; no name when it only repeats the address.
Mailbox RecipientOf(const PropertyBag& recipient);

// The sender as the item's own properties give it (the one it was sent for
// first, then the one who sent it).
Mailbox SenderOf(const PropertyBag& message);

} // namespace qm::engine::outlook
