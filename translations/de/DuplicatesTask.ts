<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>DuplicatesTask</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Goes to</source>
        <translation>Wohin</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Durchsuchen…</translation>
    </message>
    <message>
        <source>Nothing planned yet</source>
        <translation>Noch nichts geplant</translation>
    </message>
    <message>
        <source>Nothing selected yet.</source>
        <translation>Noch nichts ausgewählt.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Check the plan</source>
        <translation>Plan prüfen</translation>
    </message>
    <message>
        <source>Moving…</source>
        <translation>Verschiebt…</translation>
    </message>
    <message>
        <source>Move the copies</source>
        <translation>Kopien verschieben</translation>
    </message>
    <message>
        <source>Choose a destination folder.</source>
        <translation>Wählen Sie einen Zielordner.</translation>
    </message>
    <message>
        <source>There is nothing to move, or the check found problems. See above.</source>
        <translation>Es gibt nichts zu verschieben, oder die Prüfung hat Probleme gefunden. Siehe oben.</translation>
    </message>
    <message>
        <source>%1 are needed and %2 are free at the destination.</source>
        <translation>%1 werden gebraucht und %2 sind am Ziel frei.</translation>
    </message>
    <message>
        <source>The free space at the destination could not be read. Every copy is still verified, and a full disk stops a copy without losing its original.</source>
        <translation>Der freie Platz am Ziel ließ sich nicht lesen. Jede Kopie wird trotzdem geprüft, und ein voller Datenträger hält eine Kopie an, ohne ihr Original zu verlieren.</translation>
    </message>
    <message>
        <source>Working out what would move…</source>
        <translation>Ermittelt, was verschoben würde…</translation>
    </message>
    <message>
        <source>Working out the move…</source>
        <translation>Ermittelt die Verschiebung…</translation>
    </message>
    <message>
        <source>%1 (%2) into %3.</source>
        <translation>%1 (%2) nach %3.</translation>
    </message>
    <message>
        <source>The move could not be worked out.</source>
        <translation>Die Verschiebung ließ sich nicht ermitteln.</translation>
    </message>
    <message>
        <source>The copy that stays</source>
        <translation>Die Kopie, die bleibt</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>Copies</source>
        <translation>Kopien</translation>
    </message>
    <message>
        <source>Can be freed</source>
        <translation>Freizugeben</translation>
    </message>
    <message>
        <source>Clear out duplicates</source>
        <translation>Duplikate aussortieren</translation>
    </message>
    <message>
        <source>Move the surplus copies of files the archive holds twice on one volume to a folder you choose. The first copy of every file stays; nothing is deleted.</source>
        <translation>Verschiebt die überzähligen Kopien von Dateien, die das Archiv auf einem Datenträger doppelt hat, in einen Ordner Ihrer Wahl. Die erste Kopie jeder Datei bleibt; nichts wird gelöscht.</translation>
    </message>
    <message>
        <source>Finding</source>
        <translation>Befund</translation>
    </message>
    <message>
        <source>What the archive holds twice</source>
        <translation>Was das Archiv doppelt hat</translation>
    </message>
    <message>
        <source>Where the surplus copies go</source>
        <translation>Wohin die überzähligen Kopien kommen</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Check, then move</source>
        <translation>Prüfen, dann verschieben</translation>
    </message>
    <message>
        <source>Files the archive holds twice on one volume</source>
        <translation>Dateien, die das Archiv auf einem Datenträger doppelt hat</translation>
    </message>
    <message>
        <source>A group is the identical file - same content hash - more than once on the same volume. The copy shown is the one that stays; every copy beyond it can move.</source>
        <translation>Eine Gruppe ist dieselbe Datei - gleicher Inhalts-Hash - mehr als einmal auf demselben Datenträger. Die gezeigte Kopie bleibt; jede weitere kann verschoben werden.</translation>
    </message>
    <message>
        <source>No duplicates</source>
        <translation>Keine Duplikate</translation>
    </message>
    <message>
        <source>Every file on a volume is the only copy of itself there.</source>
        <translation>Jede Datei auf einem Datenträger ist dort die einzige Kopie ihrer selbst.</translation>
    </message>
    <message>
        <source>Where should the surplus copies go?</source>
        <translation>Wohin sollen die überzähligen Kopien?</translation>
    </message>
    <message>
        <source>Choose a folder on another volume to actually free the archive drive. A folder on the same drive tidies the archive but gives no space back.</source>
        <translation>Wählen Sie einen Ordner auf einem anderen Datenträger, um das Archivlaufwerk wirklich zu entlasten. Ein Ordner auf demselben Laufwerk räumt das Archiv auf, gibt aber keinen Platz zurück.</translation>
    </message>
    <message>
        <source>Where the surplus copies should be parked</source>
        <translation>Wo die überzähligen Kopien abgelegt werden sollen</translation>
    </message>
    <message>
        <source>Nothing is deleted. The copies keep their place in the catalogue at their new location, and the move is recorded so it can be undone.</source>
        <translation>Nichts wird gelöscht. Die Kopien behalten ihren Platz im Katalog an ihrem neuen Ort, und die Verschiebung wird aufgezeichnet, damit sie rückgängig gemacht werden kann.</translation>
    </message>
    <message>
        <source>Select at least one set of duplicate files.</source>
        <translation>Wählen Sie mindestens eine Gruppe doppelter Dateien.</translation>
    </message>
    <message>
        <source>Moving surplus copies…</source>
        <translation>Verschiebt überzählige Kopien…</translation>
    </message>
    <message>
        <source>Duplicate groups</source>
        <translation>Duplikatgruppen</translation>
    </message>
    <message>
        <source>Surplus copies</source>
        <translation>Überzählige Kopien</translation>
    </message>
    <message>
        <source>Space accounted</source>
        <translation>Erfasster Platz</translation>
    </message>
    <message>
        <source>On volumes</source>
        <translation>Auf Datenträgern</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Total size</source>
        <translation>Gesamtgröße</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>Frees the archive</source>
        <translation>Entlastet das Archiv</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>For each move, both copies must still match the reviewed content hash. A missing, changed or unreadable copy blocks that move.</source>
        <translation>Für jede Verschiebung müssen beide Kopien noch zum geprüften Inhalts-Hash passen. Eine fehlende, geänderte oder unlesbare Kopie verhindert diese Verschiebung.</translation>
    </message>
    <message>
        <source>The destination is inside a folder CORVANE scans, so the copies would be read straight back in. Choose one outside it.</source>
        <translation>Das Ziel liegt in einem Ordner, den CORVANE durchsucht, sodass die Kopien sofort wieder eingelesen würden. Wählen Sie einen außerhalb.</translation>
    </message>
    <message>
        <source>The destination is on the same drive as the copies, so this tidies the archive but gives its volume no space back.</source>
        <translation>Das Ziel liegt auf demselben Laufwerk wie die Kopien; das räumt das Archiv auf, gibt seinem Datenträger aber keinen Platz zurück.</translation>
    </message>
    <message>
        <source>Checked. The first copy of every file stays exactly where it is, nothing is deleted, and this move can be undone.</source>
        <translation>Geprüft. Die erste Kopie jeder Datei bleibt genau, wo sie ist, nichts wird gelöscht, und diese Verschiebung lässt sich rückgängig machen.</translation>
    </message>
    <message>
        <source>There is nothing to move to this destination.</source>
        <translation>Für dieses Ziel gibt es nichts zu verschieben.</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>%1: %2, %3.</source>
        <comment>groups, copies, size</comment>
        <translation>%1: %2, %3.</translation>
    </message>
    <message numerus="yes">
        <source>%n groups selected</source>
        <translation>
            <numerusform>%n Gruppe ausgewählt</numerusform>
            <numerusform>%n Gruppen ausgewählt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n surplus copies</source>
        <translation>
            <numerusform>%n überzählige Kopie</numerusform>
            <numerusform>%n überzählige Kopien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files cannot be moved: %1</source>
        <translation>
            <numerusform>%n Datei kann nicht verschoben werden: %1</numerusform>
            <numerusform>%n Dateien können nicht verschoben werden: %1</numerusform>
        </translation>
    </message>
</context>
</TS>
