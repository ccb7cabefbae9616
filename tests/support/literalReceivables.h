// The computation written again from its description alone, step for step:
// every item and slot tested for every document, the host's date comparison
// first, every decision a fresh roundAmount call. It is the oracle that the
// plug-in's computation is compared with, so it shares none of the plug-in's
// code: only the layouts of the host records (read here at the host model's
// offsets) and of the item store, and the host's services. Slow (4·n·m date
// comparisons) but plainly right.
//
// Each entry works on the plug-in's item store (items, itemCount,
// itemCapacity) as the list dialog reads it. Where the plug-in departs from
// the literal steps on purpose, the oracle says so in a function of its own
// (see "Departures" in literalReceivables.cpp).
#pragma once
#include <cstdint>

int literalCollectInvoices(std::int16_t counterpartyNumber, const char* counterpartyName);
int literalSettleCounterparty(std::int16_t counterpartyNumber);
int literalFinishItems();
int literalBuildReceivables();
