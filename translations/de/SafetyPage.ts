<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SafetyPage</name>
    <message>
        <source>Storage and copies</source>
        <translation>Speicher und Kopien</translation>
    </message>
    <message>
        <source>See which archive drives are available and which raw files have an evidenced second copy. Manage backup versions, recovery and schedules in the Backup manager.</source>
        <translation>Sehen Sie, welche Archivlaufwerke verfügbar sind und welche Rohdateien eine belegte zweite Kopie haben. Sicherungsversionen, Wiederherstellung und Zeitpläne verwalten Sie in der Sicherungsverwaltung.</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <source>Backup manager</source>
        <translation>Sicherungsverwaltung</translation>
    </message>
    <message>
        <source>Import storage location…</source>
        <translation>Speicherort importieren…</translation>
    </message>
    <message>
        <source>Database copies…</source>
        <translation>Datenbankkopien…</translation>
    </message>
    <message>
        <source>Protects the CORVANE catalogue, not the raw image files themselves</source>
        <translation>Schützt den CORVANE-Katalog, nicht die Rohbilddateien selbst</translation>
    </message>
    <message>
        <source>Compute missing checksums…</source>
        <translation>Fehlende Prüfsummen berechnen…</translation>
    </message>
    <message>
        <source>Read every catalogued raw file that has no known checksum yet, so a copy of it can be evidenced here</source>
        <translation>Liest jede katalogisierte Rohdatei ohne bekannte Prüfsumme, damit eine Kopie davon hier belegt werden kann</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Error details…</source>
        <translation>Fehlerdetails…</translation>
    </message>
    <message>
        <source>Storage volumes</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>Evidence uses known matching checksums on different storage volumes.</source>
        <translation>Als Beleg dienen bekannte, übereinstimmende Prüfsummen auf verschiedenen Datenträgern.</translation>
    </message>
    <message>
        <source>Copy evidence explained…</source>
        <translation>Kopienbeleg erklärt…</translation>
    </message>
    <message>
        <source>Tiles</source>
        <translation>Kacheln</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>Display volumes and projects as %1</source>
        <translation>Datenträger und Projekte anzeigen als %1</translation>
    </message>
    <message>
        <source>Reading storage and copies…</source>
        <translation>Speicher und Kopien werden gelesen…</translation>
    </message>
    <message>
        <source>Updating storage and copies… Previously loaded information remains visible.</source>
        <translation>Speicher und Kopien werden aktualisiert… Zuvor geladene Angaben bleiben sichtbar.</translation>
    </message>
    <message>
        <source>Storage and copies could not be updated. Previously loaded information is still shown.</source>
        <translation>Speicher und Kopien konnten nicht aktualisiert werden. Zuvor geladene Angaben werden weiter angezeigt.</translation>
    </message>
    <message>
        <source>Storage and copies could not be read.</source>
        <translation>Speicher und Kopien konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The catalogue could not be read.</source>
        <translation>Der Katalog konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Import capture folder…</source>
        <translation>Aufnahmeordner importieren…</translation>
    </message>
    <message>
        <source>Storage volume</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>Capacity and free space were stored during a scan and may be out of date. Catalogued data is not the total occupied space on the volume.</source>
        <translation>Kapazität und freier Speicher wurden bei einem Scan gespeichert und können veraltet sein. Katalogisierte Daten sind nicht der gesamte belegte Platz auf dem Datenträger.</translation>
    </message>
    <message>
        <source>Copy evidence</source>
        <translation>Kopienbeleg</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Open project</source>
        <translation>Projekt öffnen</translation>
    </message>
    <message>
        <source>Copies evidenced</source>
        <translation>Kopien belegt</translation>
    </message>
    <message>
        <source>Needs action</source>
        <translation>Handlungsbedarf</translation>
    </message>
    <message>
        <source>Raw files with copy evidence</source>
        <translation>Rohdateien mit Kopienbeleg</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Archive totals also include raw files without a project, such as dark frames. Database copies protect the CORVANE catalogue, not the raw image files.</source>
        <translation>Die Archivsummen enthalten auch Rohdateien ohne Projekt, etwa Darkframes. Datenbankkopien schützen den CORVANE-Katalog, nicht die Rohbilddateien.</translation>
    </message>
</context>
</TS>
