// The interactive host: its counterparty list, a counterparty's documents,
// and its message box. Every key the user presses on the host's screens is a
// host event: it goes through the hook chain first, and the host acts on the
// code that comes back, so the plug-in's question comes with the first key
// that qualifies. A key pressed in a box is the box's.
#include "sim/win32/frontEnd/interactive.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "sim/core/dates.h"
#include "sim/core/documentView.h"
#include "sim/core/hostScreen.h"
#include "sim/core/keys.h"
#include "sim/core/messageBoxView.h"
#include "sim/core/tables.h"
#include "sim/win32/frontEnd/frontEnd.h"
#include "sim/win32/host/console.h"
#include "sim/win32/host/exitStatus.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"

namespace {

constexpr std::int16_t idleEvent = 4098;  // the host waits for the user

std::string todayShown() {
    // The host's date as todayDate reports it to the plug-in.
    char stored[sim::storedDateSize], shown[sim::shownDateSize];
    sim::writeStoredDate(stored, session().today());
    sim::formatStoredDate(shown, stored);
    return std::string(shown, sim::shownDateSize - 1);
}

std::string eventText() {
    const FrontEndPart::EventNote& note = frontEnd().lastEvent;
    if (!note.any) return {};
    return formatted("zdarzenie 0x%04X → 0x%04X", static_cast<std::uint16_t>(note.code),
                     static_cast<std::uint16_t>(note.result));
}

// The bars of the host's screens: their bottom bar holds the keys of the
// window that has the focus (a box or dialog over the screen, else the screen).
void drawBars(sim::Screen& screen) {
    sim::drawHostBars(screen, {"Vantreo · Rozrachunki", todayShown(), session().busyMask != 0, focusedKeys(),
                               eventText()});
}

constexpr const char* documentViewKeys = "Enter Esc zamknij";

// The document view of the document at this index of a counterparty's file.
void openDocument(const sim::HostTables& tables, std::int16_t number, int index) {
    const auto& file = sim::documentsOf(tables, number);
    if (index < 0 || index >= static_cast<int>(file.size())) return;
    const sim::Record& d = file[index];
    std::uint32_t id, ref;
    std::memcpy(&id, d.data() + sim::documentField::documentId, 4);
    std::memcpy(&ref, d.data() + sim::documentField::viewRef, 4);
    auto view = sim::documentView(tables, sim::getInt16(d, sim::documentField::viewKind), ref, id);
    if (!view) return;
    showWindow([&](sim::Screen& screen) { sim::drawDocumentView(screen, *view); }, documentViewKeys, KeysGo::toHost,
               [](std::uint16_t key) { return key == sim::pcKey::escape || key == sim::pcKey::enter; });
}

// A list of the host's: ↑↓ PgUp PgDn select, Enter opens the selected row,
// Esc closes.
void browseList(int count, const char* keys, const std::function<void(sim::Screen&, const sim::ListState&)>& draw,
                const std::function<void(int selected)>& open, const std::function<void()>& shown = {}) {
    sim::ListState list{count, 0, 0};
    int visible = 1;
    showWindow(
        [&](sim::Screen& screen) {
            visible = sim::hostListRows(screen);
            sim::clampList(list, visible);
            draw(screen, list);
            drawBars(screen);
        },
        keys, KeysGo::toHost,
        [&](std::uint16_t key) {
            if (key == sim::pcKey::escape) return true;
            if (key == sim::pcKey::enter) open(list.selected);
            else sim::moveSelection(list, key, visible);
            return false;
        },
        shown);
}

void browseDocuments(const sim::HostTables& tables, std::int16_t number) {
    browseList(
        static_cast<int>(sim::documentsOf(tables, number).size()), "↑↓ PgUp PgDn wybór   Enter dokument   Esc powrót",
        [&](sim::Screen& screen, const sim::ListState& list) { sim::drawDocumentList(screen, tables, number, list); },
        [&](int selected) { openDocument(tables, number, selected); });
}

// A box until a key answers it; `unanswered` when the keys run out.
std::int32_t runBox(sim::MessageBoxView box, std::int32_t unanswered) {
    std::optional<std::int32_t> answer;
    showWindow([&](sim::Screen& screen) { sim::drawMessageBox(screen, box); }, sim::messageBoxKeys(box),
               KeysGo::toWindow, [&](std::uint16_t key) {
                   if (sim::moveBoxFocus(box, key)) return false;
                   answer = sim::messageBoxAnswer(box, key);
                   return answer.has_value();
               });
    return answer.value_or(unanswered);
}

}  // namespace

std::int32_t interactiveMessageBox(const char* caption, const char* text, std::uint32_t style) {
    sim::MessageBoxView box = sim::messageBoxView(caption, text, style);
    std::int32_t unanswered = *box.escapeAnswer;
    return runBox(std::move(box), unanswered);
}

std::int32_t interactiveSystemBox(const char* caption, const char* text, std::uint32_t style) {
    return runBox(sim::systemBoxView(caption, text, style), 0);  // 0: as a box that could not be shown
}

int runInteractive() {
    const sim::HostTables empty;
    const sim::HostTables& tables = session().ledgerHost ? session().ledgerHost->tables() : empty;
    browseList(
        static_cast<int>(tables.counterparties.size()), "↑↓ PgUp PgDn wybór   Enter dokumenty   Esc koniec",
        [&](sim::Screen& screen, const sim::ListState& list) { sim::drawCounterpartyList(screen, tables, list); },
        [&](int selected) { browseDocuments(tables, sim::counterpartyNumberAt(tables, selected)); },
        [] { fireHostEvent(idleEvent); });  // the host waits for the user, before the first key
    transcript("host screen closed");
    return exitOk;
}
