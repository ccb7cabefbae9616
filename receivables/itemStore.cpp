// The item store's operations: the only code that changes its state.
#include "receivables/itemStore.h"

#include "frame/hostServices.h"

// The one store that every function here reads and changes; while it holds no block, items is
// null.
ItemStore itemStore;

void resetItems() {
    itemStore.itemCount = 0;
    itemStore.itemCapacity = 0;
}

bool makeRoomForItem() {
    ItemStore& store = itemStore;
    // Growth is skipped while there is room, or once the capacity exceeds 32,600. So 32,600 still
    // grows to 32,700, but 32,700 stays as it is, and the answer is then only whether a block is
    // held.
    if (store.itemCount < store.itemCapacity || store.itemCapacity > itemCapacityLimit - itemGrowth)
        return store.items != nullptr;
    store.itemCapacity = static_cast<std::int16_t>(store.itemCapacity + itemGrowth);
    // A capacity of 200, for example, asks for 200 × 69 = 13,800 bytes.
    void* grown = memRealloc(store.items, static_cast<std::uint32_t>(store.itemCapacity) * sizeof(InvoiceItem));
    // The old pointer is freed here because the next line overwrites it with null.
    if (!grown && store.items) memFree(store.items);
    store.items = static_cast<InvoiceItem*>(grown);
    return store.items != nullptr;
}

InvoiceItem* nextFreeItem() {
    if (!itemStore.items || itemStore.itemCount >= itemStore.itemCapacity) return nullptr;
    return itemStore.items + itemStore.itemCount;
}

void appendItem() { ++itemStore.itemCount; }

void dropFromCount() { --itemStore.itemCount; }

void hideItems() { itemStore.itemCount = 0; }

void releaseItems() {
    if (itemStore.items) {
        memFree(itemStore.items);
        itemStore.items = nullptr;
    }
}
