// The list dialog's procedures: the initialisation runs the computation, the
// rows show the store's listed items, F5 opens the selected one's document.
#include "ui/listDialog.h"

#include <cmath>

#include "frame/processorState.h"
#include "receivables/itemStore.h"
#include "receivables/receivables.h"
#include "runtime/format.h"

char rowTextBuffer[rowTextBufferSize];

namespace {

// "błąd" and "Błąd dostępu do pamięci" in the Mazovia code page.
constexpr char failureCaption[] = "b\x92\x86" "d";
constexpr char failureText[] = "B\x92\x86" "d dost\x91pu do pami\x91" "ci";
constexpr std::uint32_t failureStyle = 1;

// The amount in currency units as the row shows it, rounded to the cent as
// the host rounds money: halves away from zero. The formatter rounds the
// quotient's binary value, ties to even, so half a cent (-1,250 units,
// -0.125) would show -0.12: such an amount (its remainder by 100 units, which
// fmod gives exactly, is ±50) is first moved the half cent away from zero.
// That sum is exact: the amount is a whole number of units below 2^54.
double shownAmount(double amount) {
    double remainder = std::fmod(amount, 100.0);
    if (remainder == 50.0 || remainder == -50.0) amount = storedDouble(amount + remainder);
    return amount / 10000.0;
}

KORV_NOINLINE std::int32_t dialogMessage(std::int32_t control, std::int32_t message) {
    auto m = static_cast<std::int16_t>(message);
    auto c = static_cast<std::int16_t>(control);
    if (m == dialogMessageInit) {
        if (!buildReceivables()) {
            // Nothing to list: a host that goes on to ask for rows gets none,
            // not records of a half-built store (or of a block that failed
            // to grow). The block itself is still released when the dialog closes.
            hideItems();
            messageBox(failureCaption, failureText, failureStyle);
            return dialogResultFailed;
        }
        return 0;
    }
    if (m == dialogMessageCommand && c == showDocumentButton && itemStore.itemCount > 0) {
        std::int16_t selected = 0;
        listSelection(&selected, 1);
        setBusy(0, 2048, 1);
        const InvoiceItem& item = itemStore.items[selected];
        showDocument(item.viewKind, 0, item.viewRef, item.documentId);
        setBusy(0, 2048, 0);
        return dialogResultShown;
    }
    return 0;
}

KORV_NOINLINE std::intptr_t rowText(std::int32_t row) {
    auto r = static_cast<std::int16_t>(row);
    if (r == rowCountRequest) return itemStore.itemCount;
    const InvoiceItem& item = itemStore.items[r];
    char date[12] = "";
    formatDate(date, item.date);
    date[sizeof(date) - 1] = '\0';
    // Bounded: an amount of any size is cut at the buffer's end, never past it.
    formatText(rowTextBuffer, sizeof(rowTextBuffer), "%-20s %16s %12.2f      %s",
               item.counterpartyName, item.documentNumber, shownAmount(item.amount), date);
    return reinterpret_cast<std::intptr_t>(rowTextBuffer);
}

}  // namespace

extern "C" std::int32_t HOST_STDCALL listDialogProc(std::int32_t control, std::int32_t message) {
    PluginFpuScope fpu;
    return dialogMessage(control, message);
}

extern "C" std::intptr_t HOST_STDCALL listRowText(std::int32_t row, std::int32_t) {
    PluginFpuScope fpu;
    return rowText(row);
}
