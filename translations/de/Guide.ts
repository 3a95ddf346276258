<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Guide</name>
    <message>
        <source>Welcome to CORVANE</source>
        <translation>Willkommen bei CORVANE</translation>
    </message>
    <message>
        <source>CORVANE reads the FITS headers of your archive and turns capture folders into projects, observing nights and capture blocks. Three things are in no header at all, and they are what this guide is about: the rig you exposed with, the place you exposed from, and which of your nights belong to which of the two.</source>
        <translation>CORVANE liest die FITS-Header Ihres Archivs und macht aus Aufnahmeordnern Projekte, Beobachtungsnächte und Aufnahmeblöcke. Drei Dinge stehen in keinem Header, und um sie geht es in dieser Einführung: mit welcher Ausrüstung Sie belichtet haben, von welchem Ort aus, und welche Ihrer Nächte zu welchem der beiden gehören.</translation>
    </message>
    <message>
        <source>It takes about a minute. Nothing is changed while it runs, and you can leave at any point.</source>
        <translation>Das dauert etwa eine Minute. Dabei wird nichts verändert, und Sie können jederzeit aufhören.</translation>
    </message>
    <message>
        <source>Read in a capture folder</source>
        <translation>Einen Aufnahmeordner einlesen</translation>
    </message>
    <message>
        <source>Everything starts here. CORVANE reads the header of every FITS file below the folder you choose and writes what it finds into its own catalogue.</source>
        <translation>Hier beginnt alles. CORVANE liest den Header jeder FITS-Datei unterhalb des gewählten Ordners und schreibt, was es findet, in seinen eigenen Katalog.</translation>
    </message>
    <message>
        <source>Your files stay exactly where they are. A scan moves nothing, renames nothing and alters nothing - it only reads.</source>
        <translation>Ihre Dateien bleiben genau, wo sie sind. Ein Scan verschiebt nichts, benennt nichts um und verändert nichts – er liest nur.</translation>
    </message>
    <message>
        <source>Describe your setup</source>
        <translation>Ihre Ausrüstung beschreiben</translation>
    </message>
    <message>
        <source>A header names a camera and a telescope as two pieces of text. It does not say that they were one rig, and it often gives neither pixel size nor focal length.</source>
        <translation>Ein Header nennt Kamera und Teleskop als zwei Texte. Er sagt nicht, dass sie eine Ausrüstung bildeten, und oft fehlen Pixelgröße und Brennweite.</translation>
    </message>
    <message>
        <source>A setup is that missing statement: a name for the combination, plus focal length and sensor. Without one CORVANE cannot work out a field of view, and cannot tell two rigs apart within the same night.</source>
        <translation>Eine Ausrüstung ist genau diese fehlende Angabe: ein Name für die Kombination, dazu Brennweite und Sensor. Ohne sie kann CORVANE kein Bildfeld berechnen und zwei Ausrüstungen in derselben Nacht nicht auseinanderhalten.</translation>
    </message>
    <message>
        <source>Describe your observing site</source>
        <translation>Ihren Beobachtungsort beschreiben</translation>
    </message>
    <message>
        <source>Coordinates and sky quality turn a UTC timestamp into a real night: local time, twilight, the altitude of the moon, and the sky background you were actually exposing against.</source>
        <translation>Koordinaten und Himmelsqualität machen aus einem UTC-Zeitstempel eine wirkliche Nacht: Ortszeit, Dämmerung, Mondhöhe und den Himmelshintergrund, gegen den Sie tatsächlich belichtet haben.</translation>
    </message>
    <message>
        <source>This is what the exposure planner and the night assessment work from. A site is described once and then used by every session taken there.</source>
        <translation>Damit arbeiten die Belichtungsplanung und die Nachtbewertung. Ein Ort wird einmal beschrieben und dann von jeder dort aufgenommenen Sitzung genutzt.</translation>
    </message>
    <message>
        <source>Assign sessions to a setup and a site</source>
        <translation>Sitzungen einer Ausrüstung und einem Ort zuordnen</translation>
    </message>
    <message>
        <source>A session is what comes out of a scan: one target, one night, one rig, one filter. Which rig and which place is precisely what the header does not say, so it is assigned here.</source>
        <translation>Eine Sitzung ist das Ergebnis eines Scans: ein Ziel, eine Nacht, eine Ausrüstung, ein Filter. Welche Ausrüstung und welcher Ort, sagt der Header gerade nicht – deshalb wird es hier zugeordnet.</translation>
    </message>
    <message>
        <source>Not block by block: one answer per rig and per place, applied to every block that carries it. A night is complete once each of its blocks holds a target, a setup and a site - and only then do local times, moon and sky background hold for it.</source>
        <translation>Nicht Block für Block: eine Antwort je Ausrüstung und je Ort, angewandt auf jeden Block, der sie trägt. Eine Nacht ist vollständig, sobald jeder ihrer Blöcke ein Ziel, eine Ausrüstung und einen Ort hat – erst dann stimmen Ortszeiten, Mond und Himmelshintergrund für sie.</translation>
    </message>
    <message>
        <source>What comes out of it</source>
        <translation>Was dabei herauskommt</translation>
    </message>
    <message>
        <source>A project gathers every night of one target: integration time per filter, the field that was covered, which calibration frames fit, and what is still missing.</source>
        <translation>Ein Projekt sammelt alle Nächte eines Ziels: Integrationszeit je Filter, das erfasste Feld, passende Kalibrierbilder und was noch fehlt.</translation>
    </message>
    <message>
        <source>That is what the three steps above are for. Everything from here on is read off them.</source>
        <translation>Dafür sind die drei Schritte oben da. Alles Weitere wird daraus abgelesen.</translation>
    </message>
    <message>
        <source>Keep a second copy</source>
        <translation>Eine zweite Kopie behalten</translation>
    </message>
    <message>
        <source>Raw frames that exist once are one failing disk from gone. Three places deal with copies, and they are not the same thing:</source>
        <translation>Rohbilder, die es nur einmal gibt, sind mit einer defekten Platte verloren. Drei Stellen befassen sich mit Kopien, und sie sind nicht dasselbe:</translation>
    </message>
    <message>
        <source>Backup manager keeps versioned backups you can check and recover from. Assistant, with Copy project data, writes ordinary files that you manage yourself. Storage and copies only reports which drives and second copies the catalogue knows about.</source>
        <translation>Die Sicherungsverwaltung hält versionierte Sicherungen, die Sie prüfen und wiederherstellen können. Der Assistent schreibt mit „Projektdaten kopieren“ gewöhnliche Dateien, die Sie selbst verwalten. „Speicher und Kopien“ zeigt nur, welche Laufwerke und Zweitkopien der Katalog kennt.</translation>
    </message>
    <message>
        <source>You can come back to this</source>
        <translation>Sie können hierher zurückkehren</translation>
    </message>
    <message>
        <source>The guide sits in the navigation above Settings, and in the Help menu. It can be reopened as often as you like.</source>
        <translation>Die Einführung steht in der Navigation über den Einstellungen und im Hilfe-Menü. Sie lässt sich beliebig oft wieder öffnen.</translation>
    </message>
    <message>
        <source>The TALIX exposure assessment is off until you switch it on under Settings, TALIX assessment. It then adds a walk-through of its own to the navigation.</source>
        <translation>Die TALIX-Belichtungsbewertung ist aus, bis Sie sie unter Einstellungen, TALIX-Bewertung, einschalten. Dann bringt sie eine eigene Einführung in die Navigation.</translation>
    </message>
    <message>
        <source>Nothing you have seen here has changed anything in your archive.</source>
        <translation>Nichts von dem, was Sie hier gesehen haben, hat etwas an Ihrem Archiv verändert.</translation>
    </message>
</context>
</TS>
