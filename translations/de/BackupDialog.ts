<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>BackupDialog</name>
    <message>
        <source>weekly</source>
        <translation>wöchentlich</translation>
    </message>
    <message>
        <source>prepared recovery copy</source>
        <translation>vorbereitete Wiederherstellungskopie</translation>
    </message>
    <message>
        <source>before a recovery</source>
        <translation>vor einer Wiederherstellung</translation>
    </message>
    <message>
        <source>before a structure change</source>
        <translation>vor einer Strukturänderung</translation>
    </message>
    <message>
        <source>today</source>
        <translation>heute</translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>gestern</translation>
    </message>
    <message>
        <source>%1 days</source>
        <translation>%1 Tage</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>nicht geprüft</translation>
    </message>
    <message>
        <source>unreadable</source>
        <translation>unlesbar</translation>
    </message>
    <message>
        <source>empty — likely incomplete</source>
        <translation>leer – wahrscheinlich unvollständig</translation>
    </message>
    <message>
        <source>incomplete — tables missing</source>
        <translation>unvollständig – Tabellen fehlen</translation>
    </message>
    <message>
        <source>older state with more rows</source>
        <translation>älterer Stand mit mehr Zeilen</translation>
    </message>
    <message>
        <source>matches the current database</source>
        <translation>entspricht der aktuellen Datenbank</translation>
    </message>
    <message>
        <source>Database copies</source>
        <translation>Datenbankkopien</translation>
    </message>
    <message>
        <source>Copies of the database</source>
        <translation>Kopien der Datenbank</translation>
    </message>
    <message>
        <source>One copy is made on the first start of each week and one before any change to the database's own structure. The frames can always be read from the archive again — what these hold that the archive does not is everything you decided: filter passbands, sites, target and equipment names, thresholds.</source>
        <translation>Eine Kopie entsteht beim ersten Start jeder Woche und eine vor jeder Änderung an der Struktur der Datenbank selbst. Die Aufnahmen lassen sich jederzeit erneut aus dem Archiv lesen – was diese Kopien darüber hinaus enthalten, ist alles, was Sie entschieden haben: Filterdurchlassbereiche, Standorte, Objekt- und Gerätenamen, Schwellenwerte.</translation>
    </message>
    <message>
        <source>Catalogue copies kept by a restore are not automatically deleted. Review their sizes here and remove unwanted copies explicitly in the data folder.</source>
        <translation>Katalogkopien, die eine Wiederherstellung aufbewahrt, werden nicht automatisch gelöscht. Prüfen Sie hier ihre Größe und entfernen Sie nicht benötigte Kopien ausdrücklich im Datenordner.</translation>
    </message>
    <message>
        <source>Taken</source>
        <translation>Erstellt</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Anlass</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>Alter</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>No copies yet. The first is made on the next start.</source>
        <translation>Noch keine Kopien. Die erste entsteht beim nächsten Start.</translation>
    </message>
    <message>
        <source>Copy now</source>
        <translation>Jetzt kopieren</translation>
    </message>
    <message>
        <source>Restore selected…</source>
        <translation>Auswahl wiederherstellen…</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Reset database…</source>
        <translation>Datenbank zurücksetzen…</translation>
    </message>
    <message>
        <source>%1 kept in %2</source>
        <translation>%1 aufbewahrt in %2</translation>
    </message>
    <message>
        <source>Could not copy the database</source>
        <translation>Die Datenbank konnte nicht kopiert werden</translation>
    </message>
    <message>
        <source>Copied to %1. %2 kept in %3</source>
        <translation>Kopiert nach %1. %2 aufbewahrt in %3</translation>
    </message>
    <message>
        <source>

Warning: this copy does not contain everything in the current database (%1).</source>
        <translation>

Warnung: Diese Kopie enthält nicht alles, was in der aktuellen Datenbank steht (%1).</translation>
    </message>
    <message>
        <source>Restore this copy?</source>
        <translation>Diese Kopie wiederherstellen?</translation>
    </message>
    <message>
        <source>Everything in the database will be replaced by the copy from %1.

What is in it now is kept alongside the copies rather than deleted, so this can be undone. No image file is touched either way.</source>
        <translation>Der gesamte Inhalt der Datenbank wird durch die Kopie vom %1 ersetzt.

Was jetzt darin steht, wird nicht gelöscht, sondern neben den Kopien aufbewahrt, sodass sich dies rückgängig machen lässt. Bilddateien bleiben in jedem Fall unberührt.</translation>
    </message>
    <message>
        <source>Could not restore</source>
        <translation>Wiederherstellen nicht möglich</translation>
    </message>
    <message>
        <source>Restored the copy from %1. What it replaced is kept as %2.</source>
        <translation>Die Kopie vom %1 wurde wiederhergestellt. Der ersetzte Stand ist als %2 aufbewahrt.</translation>
    </message>
    <message>
        <source>Database restored</source>
        <translation>Datenbank wiederhergestellt</translation>
    </message>
    <message>
        <source>CORVANE restarts now, so that every page opens the restored catalogue. The replaced state is kept as %1 and can be brought back from the Database copies window afterwards.</source>
        <translation>CORVANE startet jetzt neu, damit jede Seite den wiederhergestellten Katalog öffnet. Der ersetzte Stand ist als %1 aufbewahrt und kann danach im Fenster Datenbankkopien zurückgeholt werden.</translation>
    </message>
    <message>
        <source>Could not reset the database</source>
        <translation>Die Datenbank konnte nicht zurückgesetzt werden</translation>
    </message>
    <message>
        <source>Could not make the required safety copy</source>
        <translation>Die nötige Sicherheitskopie konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>The database was not reset because its safety copy failed.

%1</source>
        <translation>Die Datenbank wurde nicht zurückgesetzt, weil ihre Sicherheitskopie fehlschlug.

%1</translation>
    </message>
    <message>
        <source>RESET</source>
        <translation>ZURÜCKSETZEN</translation>
    </message>
    <message>
        <source>Reset the database?</source>
        <translation>Datenbank zurücksetzen?</translation>
    </message>
    <message>
        <source>Safety copy %1 was made. The database was not reset.</source>
        <translation>Die Sicherheitskopie %1 wurde erstellt. Die Datenbank wurde nicht zurückgesetzt.</translation>
    </message>
    <message>
        <source>Database reset. Restore %1 from this list to bring the previous catalogue and decisions back.</source>
        <translation>Datenbank zurückgesetzt. Stellen Sie %1 aus dieser Liste wieder her, um den vorherigen Katalog und die Entscheidungen zurückzuholen.</translation>
    </message>
    <message>
        <source>Database reset</source>
        <translation>Datenbank zurückgesetzt</translation>
    </message>
    <message>
        <source>CORVANE restarts now, so that every page opens the new, empty catalogue. The previous catalogue is kept as %1 and can be brought back from the Database copies window afterwards.</source>
        <translation>CORVANE startet jetzt neu, damit jede Seite den neuen, leeren Katalog öffnet. Der vorherige Katalog ist als %1 aufbewahrt und kann danach im Fenster Datenbankkopien zurückgeholt werden.</translation>
    </message>
    <message>
        <source>made with Copy now</source>
        <translation>mit „Jetzt kopieren“ erstellt</translation>
    </message>
    <message numerus="yes">
        <source>%n rows fewer than now</source>
        <translation>
            <numerusform>%n Zeile weniger als jetzt</numerusform>
            <numerusform>%n Zeilen weniger als jetzt</numerusform>
        </translation>
    </message>
    <message>
        <source>This removes {frames} and {projects} from CORVANE. No image file is touched; scanning the folders again rebuilds the catalogue.

The decisions that cannot be rebuilt include:
• {filters}
• {sites}
• {aliases}
• {settings}
• {exclusions}
• {assessed}

The verified safety copy {copy} was created first. Select it in this window and choose Restore selected to undo the reset.

Type {word} to reset the database.</source>
        <translation>Dies entfernt {frames} und {projects} aus CORVANE. Bilddateien bleiben unberührt; ein erneuter Scan der Ordner baut den Katalog wieder auf.

Zu den Entscheidungen, die sich nicht wieder aufbauen lassen, gehören:
• {filters}
• {sites}
• {aliases}
• {settings}
• {exclusions}
• {assessed}

Die geprüfte Sicherheitskopie {copy} wurde zuerst erstellt. Wählen Sie sie in diesem Fenster aus und wählen Sie Auswahl wiederherstellen, um das Zurücksetzen rückgängig zu machen.

Geben Sie {word} ein, um die Datenbank zurückzusetzen.</translation>
    </message>
    <message numerus="yes">
        <source>%n catalogued frames</source>
        <translation>
            <numerusform>%n katalogisierte Aufnahme</numerusform>
            <numerusform>%n katalogisierte Aufnahmen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n projects</source>
        <translation>
            <numerusform>%n Projekt</numerusform>
            <numerusform>%n Projekte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n described filters</source>
        <translation>
            <numerusform>%n beschriebener Filter</numerusform>
            <numerusform>%n beschriebene Filter</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n observing sites</source>
        <translation>
            <numerusform>%n Beobachtungsstandort</numerusform>
            <numerusform>%n Beobachtungsstandorte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n target and equipment aliases</source>
        <translation>
            <numerusform>%n Objekt- oder Gerätealias</numerusform>
            <numerusform>%n Objekt- und Gerätealiasse</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n saved settings or threshold sets</source>
        <translation>
            <numerusform>%n gespeicherte Einstellung oder Schwellenwertsatz</numerusform>
            <numerusform>%n gespeicherte Einstellungen oder Schwellenwertsätze</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n calibration exclusions</source>
        <translation>
            <numerusform>%n Kalibrierungsausschluss</numerusform>
            <numerusform>%n Kalibrierungsausschlüsse</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n assessed lights</source>
        <translation>
            <numerusform>%n bewertetes Light</numerusform>
            <numerusform>%n bewertete Lights</numerusform>
        </translation>
    </message>
</context>
</TS>
