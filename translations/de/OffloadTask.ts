<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>OffloadTask</name>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Can be freed</source>
        <translation>Freizugeben</translation>
    </message>
    <message>
        <source>Free up space</source>
        <translation>Platz schaffen</translation>
    </message>
    <message>
        <source>Move the working copies of finished stacking runs off the archive volume. Masters and raw frames are never touched.</source>
        <translation>Verschiebt die Arbeitskopien abgeschlossener Stacking-Läufe vom Archivdatenträger. Master und Rohaufnahmen werden nie angetastet.</translation>
    </message>
    <message>
        <source>Finding</source>
        <translation>Befund</translation>
    </message>
    <message>
        <source>What can go, and why</source>
        <translation>Was gehen kann, und warum</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Where it should be parked</source>
        <translation>Wo es abgelegt werden soll</translation>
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
        <source>Finished runs still holding their working copies</source>
        <translation>Abgeschlossene Läufe, die noch ihre Arbeitskopien halten</translation>
    </message>
    <message>
        <source>A run appears here only when its master exists and every one of its files has been read. Anything unfinished stays silent.</source>
        <translation>Ein Lauf erscheint hier nur, wenn sein Master existiert und jede seiner Dateien gelesen wurde. Alles Unfertige bleibt still.</translation>
    </message>
    <message>
        <source>Nothing to free up</source>
        <translation>Nichts freizugeben</translation>
    </message>
    <message>
        <source>No stacking run here is both finished and still holding its working copies.</source>
        <translation>Kein Stacking-Lauf hier ist abgeschlossen und hält noch seine Arbeitskopien.</translation>
    </message>
    <message>
        <source>Where should the working copies go?</source>
        <translation>Wohin sollen die Arbeitskopien?</translation>
    </message>
    <message>
        <source>Choose a folder on another drive. A folder on the archive's own drive gives the archive nothing back.</source>
        <translation>Wählen Sie einen Ordner auf einem anderen Laufwerk. Ein Ordner auf dem Laufwerk des Archivs gibt dem Archiv nichts zurück.</translation>
    </message>
    <message>
        <source>Where the working copies should be parked</source>
        <translation>Wo die Arbeitskopien abgelegt werden sollen</translation>
    </message>
    <message>
        <source>Nothing is deleted. The files keep their place in the catalogue at their new location, and the move is recorded so it can be undone.</source>
        <translation>Nichts wird gelöscht. Die Dateien behalten ihren Platz im Katalog an ihrem neuen Ort, und die Verschiebung wird aufgezeichnet, damit sie rückgängig gemacht werden kann.</translation>
    </message>
    <message>
        <source>Select at least one finished run.</source>
        <translation>Wählen Sie mindestens einen abgeschlossenen Lauf.</translation>
    </message>
    <message>
        <source>Moving working copies…</source>
        <translation>Verschiebt Arbeitskopien…</translation>
    </message>
    <message>
        <source>Finished runs</source>
        <translation>Abgeschlossene Läufe</translation>
    </message>
    <message>
        <source>Working copies</source>
        <translation>Arbeitskopien</translation>
    </message>
    <message>
        <source>Processing output in total</source>
        <translation>Verarbeitungsausgabe insgesamt</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Umfang</translation>
    </message>
    <message>
        <source>Runs</source>
        <translation>Läufe</translation>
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
        <source>The destination is inside a folder CORVANE scans, so the files would be read straight back in. Choose one outside it.</source>
        <translation>Das Ziel liegt in einem Ordner, den CORVANE durchsucht, sodass die Dateien sofort wieder eingelesen würden. Wählen Sie einen außerhalb.</translation>
    </message>
    <message>
        <source>The destination is on the same drive as the files, so this tidies the archive but gives it no space back.</source>
        <translation>Das Ziel liegt auf demselben Laufwerk wie die Dateien; das räumt das Archiv auf, gibt ihm aber keinen Platz zurück.</translation>
    </message>
    <message>
        <source>Checked. The masters and every raw frame stay exactly where they are, and this move can be undone.</source>
        <translation>Geprüft. Die Master und jede Rohaufnahme bleiben genau, wo sie sind, und diese Verschiebung lässt sich rückgängig machen.</translation>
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
        <source>%1: %2, %3.</source>
        <comment>runs, files, size</comment>
        <translation>%1: %2, %3.</translation>
    </message>
    <message numerus="yes">
        <source>%n runs selected</source>
        <translation>
            <numerusform>%n Lauf ausgewählt</numerusform>
            <numerusform>%n Läufe ausgewählt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform>%n Dateien</numerusform>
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
