<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>HygienePage</name>
    <message>
        <source>Finding</source>
        <translation>Befund</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>Edited FITS</source>
        <translation>Bearbeitetes FITS</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplikat</translation>
    </message>
    <message>
        <source>XISF</source>
        <translation>XISF</translation>
    </message>
    <message>
        <source>Unreadable FITS</source>
        <translation>Unlesbares FITS</translation>
    </message>
    <message>
        <source>Calibrator outside pool</source>
        <translation>Kalibrierbild außerhalb des Pools</translation>
    </message>
    <message>
        <source>Missing file</source>
        <translation>Fehlende Datei</translation>
    </message>
    <message>
        <source>Incomplete scan</source>
        <translation>Unvollständiger Scan</translation>
    </message>
    <message>
        <source>the scan could not read it: %1</source>
        <translation>der Scan konnte sie nicht lesen: %1</translation>
    </message>
    <message>
        <source>its pixels could not be read: %1</source>
        <translation>ihre Pixel ließen sich nicht lesen: %1</translation>
    </message>
    <message>
        <source>%1 outside the shared calibration pool</source>
        <translation>%1 außerhalb des gemeinsamen Kalibrierpools</translation>
    </message>
    <message>
        <source>Not found in a complete scan</source>
        <translation>Bei einem vollständigen Scan nicht gefunden</translation>
    </message>
    <message>
        <source>Last seen: %1</source>
        <translation>Zuletzt gesehen: %1</translation>
    </message>
    <message>
        <source>not recorded</source>
        <translation>nicht erfasst</translation>
    </message>
    <message>
        <source>Missing since: %1</source>
        <translation>Fehlt seit: %1</translation>
    </message>
    <message>
        <source>The last scan could not read part of this folder</source>
        <translation>Der letzte Scan konnte einen Teil dieses Ordners nicht lesen</translation>
    </message>
    <message>
        <source>The last scan could not reach this folder at all</source>
        <translation>Der letzte Scan konnte diesen Ordner gar nicht erreichen</translation>
    </message>
    <message>
        <source>Last scan that reached this folder: %1</source>
        <translation>Letzter Scan, der diesen Ordner erreichte: %1</translation>
    </message>
    <message>
        <source>The scan could not read this folder: %1</source>
        <translation>Der Scan konnte diesen Ordner nicht lesen: %1</translation>
    </message>
    <message>
        <source>contents read; an intermediate, not a frame</source>
        <translation>Inhalt gelesen; ein Zwischenergebnis, keine Aufnahme</translation>
    </message>
    <message>
        <source>recorded by path and size; never opened</source>
        <translation>nach Pfad und Größe erfasst; nie geöffnet</translation>
    </message>
    <message>
        <source>This finding names no volume.</source>
        <translation>Dieser Befund nennt keinen Datenträger.</translation>
    </message>
    <message>
        <source>The volume this finding is on is not currently mounted.</source>
        <translation>Der Datenträger dieses Befunds ist derzeit nicht eingebunden.</translation>
    </message>
    <message>
        <source>The folder this file was in is not currently there.</source>
        <translation>Der Ordner dieser Datei ist derzeit nicht vorhanden.</translation>
    </message>
    <message>
        <source>Data hygiene</source>
        <translation>Datenhygiene</translation>
    </message>
    <message>
        <source>Findings in the archive that are not capture material: edited exports, files held twice on one volume, XISF the catalogue never opened, frames the scanner could not read, calibrators outside the shared pool, files a complete scan no longer found, folders a scan could not fully check. Nothing here is changed.</source>
        <translation>Befunde im Archiv, die kein Aufnahmematerial sind: bearbeitete Exporte, doppelt auf einem Datenträger liegende Dateien, nie vom Katalog geöffnetes XISF, Aufnahmen, die der Scanner nicht lesen konnte, Kalibrierbilder außerhalb des gemeinsamen Pools, Dateien, die ein vollständiger Scan nicht mehr fand, und Ordner, die ein Scan nicht vollständig prüfen konnte. Hier wird nichts geändert.</translation>
    </message>
    <message>
        <source>Data management</source>
        <translation>Datenverwaltung</translation>
    </message>
    <message>
        <source>Nothing to find. The archive holds capture material only.</source>
        <translation>Nichts gefunden. Das Archiv enthält nur Aufnahmematerial.</translation>
    </message>
    <message>
        <source>Findings</source>
        <translation>Befunde</translation>
    </message>
    <message>
        <source>Show in file manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Open the folder this finding's file is in.</source>
        <translation>Den Ordner öffnen, in dem die Datei dieses Befunds liegt.</translation>
    </message>
    <message>
        <source>Space accounted</source>
        <translation>Erfasster Platz</translation>
    </message>
    <message>
        <source>Duplicates</source>
        <translation>Duplikate</translation>
    </message>
    <message>
        <source>Outside pool</source>
        <translation>Außerhalb des Pools</translation>
    </message>
    <message>
        <source>Missing files</source>
        <translation>Fehlende Dateien</translation>
    </message>
    <message>
        <source>Incomplete scans</source>
        <translation>Unvollständige Scans</translation>
    </message>
    <message numerus="yes">
        <source>identical to %1 - %n copies on this volume</source>
        <translation>
            <numerusform>identisch mit %1 - %n Kopie auf diesem Datenträger</numerusform>
            <numerusform>identisch mit %1 - %n Kopien auf diesem Datenträger</numerusform>
        </translation>
    </message>
</context>
</TS>
