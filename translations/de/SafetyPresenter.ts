<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SafetyPresenter</name>
    <message numerus="yes">
        <source>%n storage locations</source>
        <translation>
            <numerusform>%n Speicherort</numerusform>
            <numerusform>%n Speicherorte</numerusform>
        </translation>
    </message>
    <message>
        <source>Different volume at this mount</source>
        <translation>Anderer Datenträger an diesem Einhängepunkt</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Availability unknown</source>
        <translation>Erreichbarkeit unbekannt</translation>
    </message>
    <message>
        <source>Reachable · identity unconfirmed</source>
        <translation>Erreichbar · Identität unbestätigt</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>No volume available</source>
        <translation>Kein Datenträger erreichbar</translation>
    </message>
    <message>
        <source>Source files need rescanning</source>
        <translation>Quelldateien neu einlesen</translation>
    </message>
    <message>
        <source>Single location</source>
        <translation>Nur ein Speicherort</translation>
    </message>
    <message>
        <source>Copies evidenced</source>
        <translation>Kopien belegt</translation>
    </message>
    <message>
        <source>Stored copy evidence needs checking</source>
        <translation>Gespeicherte Kopiebelege prüfen</translation>
    </message>
    <message>
        <source>Not verified</source>
        <translation>Nicht geprüft</translation>
    </message>
    <message>
        <source>Partially evidenced</source>
        <translation>Teilweise belegt</translation>
    </message>
    <message>
        <source>No second copy evidenced</source>
        <translation>Keine zweite Kopie belegt</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>{free} of {total} free (stored)</source>
        <translation>{free} von {total} frei (gespeichert)</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Storage volume</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>Last mount</source>
        <translation>Letzter Einhängepunkt</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>Catalogued</source>
        <translation>Katalogisiert</translation>
    </message>
    <message>
        <source>Free space (stored)</source>
        <translation>Freier Platz (gespeichert)</translation>
    </message>
    <message>
        <source>Last scanned</source>
        <translation>Zuletzt eingelesen</translation>
    </message>
    <message>
        <source>Safety</source>
        <translation>Sicherheit</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Raw files</source>
        <translation>Rohdateien</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Daten</translation>
    </message>
    <message>
        <source>Storage volumes</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>Copy evidence</source>
        <translation>Kopiebelege</translation>
    </message>
    <message>
        <source>{projects} · last mount {mount}</source>
        <translation>{projects} · zuletzt eingehängt unter {mount}</translation>
    </message>
    <message>
        <source>{verified} of {total} with usable copy evidence</source>
        <translation>{verified} von {total} mit verwertbarem Kopiebeleg</translation>
    </message>
    <message>
        <source>{locations} · {online} connected</source>
        <translation>{locations} · {online} verbunden</translation>
    </message>
    <message>
        <source>{names} · {online} connected</source>
        <translation>{names} · {online} verbunden</translation>
    </message>
    <message>
        <source>Usable copy evidence requires matching recorded SHA-256 checksums on confirmed, reachable volumes and unchanged file sizes and timestamps. Missing, unavailable or changed files do not count. This snapshot is not a fresh integrity check or a guarantee of recoverability. Integrity checks and recovery tests are in the Backup manager.</source>
        <translation>Ein verwertbarer Kopiebeleg verlangt übereinstimmende erfasste SHA-256-Prüfsummen auf bestätigten, erreichbaren Datenträgern sowie unveränderte Dateigrößen und Zeitstempel. Fehlende, nicht erreichbare oder geänderte Dateien zählen nicht. Diese Übersicht ist keine frische Integritätsprüfung und keine Garantie, dass sich Daten wiederherstellen lassen. Integritätsprüfungen und Wiederherstellungstests finden Sie in der Sicherungsverwaltung.</translation>
    </message>
    <message>
        <source>Known matching checksums count as one raw file. Without a checksum, each catalogue entry counts separately. Several storage locations alone do not prove a complete copy.</source>
        <translation>Bekannte gleiche Prüfsummen zählen als eine Rohdatei. Ohne Prüfsumme zählt jeder Katalogeintrag für sich. Mehrere Speicherorte allein belegen keine vollständige Kopie.</translation>
    </message>
    <message>
        <source>Files with changed source stamps</source>
        <translation>Dateien mit geänderten Quellstempeln</translation>
    </message>
    <message>
        <source>Stored matching-copy evidence</source>
        <translation>Gespeicherte Belege gleicher Kopien</translation>
    </message>
    <message>
        <source>Known checksums</source>
        <translation>Bekannte Prüfsummen</translation>
    </message>
    <message>
        <source>Without a checksum</source>
        <translation>Ohne Prüfsumme</translation>
    </message>
    <message>
        <source>Checksum known, no second copy evidenced</source>
        <translation>Prüfsumme bekannt, keine zweite Kopie belegt</translation>
    </message>
    <message>
        <source>Raw data</source>
        <translation>Rohdaten</translation>
    </message>
    <message>
        <source>Connect a known storage volume to access the files.</source>
        <translation>Schließen Sie einen bekannten Datenträger an, um die Dateien zu erreichen.</translation>
    </message>
    <message>
        <source>Rescan the changed source files before relying on older matching copies.</source>
        <translation>Lesen Sie die geänderten Quelldateien neu ein, bevor Sie sich auf ältere gleiche Kopien verlassen.</translation>
    </message>
    <message>
        <source>Create a versioned backup in the Backup manager. To evidence an ordinary file copy, import its storage location and compute its checksums.</source>
        <translation>Legen Sie in der Sicherungsverwaltung eine versionierte Sicherung an. Um eine gewöhnliche Dateikopie zu belegen, importieren Sie ihren Speicherort und berechnen Sie ihre Prüfsummen.</translation>
    </message>
    <message>
        <source>Connect the recorded volumes and rescan the files with checksums before relying on their copies.</source>
        <translation>Schließen Sie die erfassten Datenträger an und lesen Sie die Dateien mit Prüfsummen neu ein, bevor Sie sich auf ihre Kopien verlassen.</translation>
    </message>
    <message>
        <source>Without known checksums, CORVANE cannot evidence every copy.</source>
        <translation>Ohne bekannte Prüfsummen kann CORVANE nicht jede Kopie belegen.</translation>
    </message>
    <message>
        <source>&quot;{button}&quot; on this page can read the missing ones.</source>
        <translation>„{button}“ auf dieser Seite kann die fehlenden lesen.</translation>
    </message>
    <message>
        <source>The catalogue does not evidence a second copy of every raw file.</source>
        <translation>Der Katalog belegt nicht für jede Rohdatei eine zweite Kopie.</translation>
    </message>
    <message>
        <source>Copy evidence is present for all catalogued raw files in this project.</source>
        <translation>Für alle katalogisierten Rohdateien dieses Projekts liegen Kopiebelege vor.</translation>
    </message>
</context>
</TS>
