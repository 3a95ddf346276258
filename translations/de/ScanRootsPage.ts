<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ScanRootsPage</name>
    <message>
        <source>unknown until next scan</source>
        <translation>unbekannt bis zum nächsten Scan</translation>
    </message>
    <message>
        <source>Search scope</source>
        <translation>Suchbereich</translation>
    </message>
    <message>
        <source>Entire archive</source>
        <translation>Gesamtes Archiv</translation>
    </message>
    <message>
        <source>Import provenance</source>
        <translation>Importherkunft</translation>
    </message>
    <message>
        <source>Import sources</source>
        <translation>Importquellen</translation>
    </message>
    <message>
        <source>Current location</source>
        <translation>Aktueller Ort</translation>
    </message>
    <message>
        <source>Catalogue</source>
        <translation>Katalog</translation>
    </message>
    <message>
        <source>No location selected</source>
        <translation>Kein Ort ausgewählt</translation>
    </message>
    <message>
        <source>{count} matches in {scope} - {size}</source>
        <translation>{count} Treffer in {scope} - {size}</translation>
    </message>
    <message>
        <source>the entire archive</source>
        <translation>dem gesamten Archiv</translation>
    </message>
    <message>
        <source>this view</source>
        <translation>dieser Ansicht</translation>
    </message>
    <message>
        <source>Historical import source - first scanned {first}, last scanned {last}, {runs} runs. Files may now live elsewhere.</source>
        <translation>Historische Importquelle - zuerst gescannt {first}, zuletzt gescannt {last}, {runs} Durchläufe. Die Dateien können inzwischen woanders liegen.</translation>
    </message>
    <message>
        <source>Current catalogue path - {storage} - last scanned {scanned}; storage last seen {seen}</source>
        <translation>Aktueller Katalogpfad - {storage} - zuletzt gescannt {scanned}; Speicher zuletzt gesehen {seen}</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>No catalogue paths are recorded yet.</source>
        <translation>Im Katalog sind noch keine Pfade verzeichnet.</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>{seconds} s</source>
        <translation>{seconds} s</translation>
    </message>
    <message>
        <source>{filter}, {seconds} s</source>
        <translation>{filter}, {seconds} s</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Relative path</source>
        <translation>Relativer Pfad</translation>
    </message>
    <message>
        <source>Storage location</source>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Last scanned</source>
        <translation>Zuletzt gescannt</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>SHA-256</source>
        <translation>SHA-256</translation>
    </message>
    <message>
        <source>Acquisition</source>
        <translation>Aufnahmedaten</translation>
    </message>
    <message>
        <source>Captured</source>
        <translation>Aufgenommen</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Sensor temperature</source>
        <translation>Sensortemperatur</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>Binning</source>
        <translation>Binning</translation>
    </message>
    <message>
        <source>Equipment &amp; site</source>
        <translation>Ausrüstung &amp; Standort</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Telescope</source>
        <translation>Teleskop</translation>
    </message>
    <message>
        <source>Focal length</source>
        <translation>Brennweite</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Pixel size</source>
        <translation>Pixelgröße</translation>
    </message>
    <message>
        <source>µm</source>
        <translation>µm</translation>
    </message>
    <message>
        <source>Site latitude</source>
        <translation>Breite des Standorts</translation>
    </message>
    <message>
        <source>°</source>
        <translation>°</translation>
    </message>
    <message>
        <source>Site longitude</source>
        <translation>Länge des Standorts</translation>
    </message>
    <message>
        <source>Classification</source>
        <translation>Einordnung</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Frame type</source>
        <translation>Aufnahmetyp</translation>
    </message>
    <message>
        <source>Processing origin</source>
        <translation>Verarbeitungsherkunft</translation>
    </message>
    <message>
        <source>Processing evidence</source>
        <translation>Verarbeitungsbelege</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Urteil</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Decided by</source>
        <translation>Entschieden durch</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>Processing output</source>
        <translation>Verarbeitungsergebnis</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Pipeline stage</source>
        <translation>Verarbeitungsschritt</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Source frame type</source>
        <translation>Typ der Quellaufnahmen</translation>
    </message>
    <message>
        <source>Master frame count</source>
        <translation>Anzahl Einzelaufnahmen im Master</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Objekt</translation>
    </message>
    <message>
        <source>Described</source>
        <translation>Beschrieben</translation>
    </message>
    <message>
        <source>Evidence</source>
        <translation>Belege</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>Sitzung</translation>
    </message>
    <message>
        <source>Filter / exposure</source>
        <translation>Filter / Belichtung</translation>
    </message>
    <message>
        <source>File browser</source>
        <translation>Dateibrowser</translation>
    </message>
    <message>
        <source>Browse what the catalogue records at its current location. Import sources remain separate historical provenance.</source>
        <translation>Durchsuchen Sie, was der Katalog an seinem aktuellen Ort verzeichnet. Importquellen bleiben als historische Herkunft getrennt.</translation>
    </message>
    <message>
        <source>Scan folder...</source>
        <translation>Ordner scannen...</translation>
    </message>
    <message>
        <source>Up one folder</source>
        <translation>Einen Ordner nach oben</translation>
    </message>
    <message>
        <source>Go to path...</source>
        <translation>Zu Pfad gehen...</translation>
    </message>
    <message>
        <source>Search names, paths, projects or sessions...</source>
        <translation>Namen, Pfade, Projekte oder Sitzungen suchen...</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>This folder</source>
        <translation>Dieser Ordner</translation>
    </message>
    <message>
        <source>At this location</source>
        <translation>An diesem Ort</translation>
    </message>
    <message>
        <source>FITS header...</source>
        <translation>FITS-Header...</translation>
    </message>
    <message>
        <source>Catalogue map</source>
        <translation>Katalogübersicht</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Show only:</source>
        <translation>Nur zeigen:</translation>
    </message>
    <message>
        <source>Without project</source>
        <translation>Ohne Projekt</translation>
    </message>
    <message>
        <source>No catalogue files match this view.</source>
        <translation>Keine Katalogdateien passen zu dieser Ansicht.</translation>
    </message>
    <message>
        <source>Retry catalogue read</source>
        <translation>Katalog erneut lesen</translation>
    </message>
    <message>
        <source>The catalogue could not be loaded: {error}</source>
        <translation>Der Katalog konnte nicht geladen werden: {error}</translation>
    </message>
    <message>
        <source>{locations} locations · {sources} sources</source>
        <translation>{locations} Orte · {sources} Quellen</translation>
    </message>
    <message>
        <source>volume root</source>
        <translation>Wurzel des Datenträgers</translation>
    </message>
    <message>
        <source>Ignored by scanner rule: {path}</source>
        <translation>Durch Scanregel ausgeschlossen: {path}</translation>
    </message>
    <message>
        <source>Raw lights are auxiliary below: {path}</source>
        <translation>Roh-Lights sind darunter Hilfsaufnahmen: {path}</translation>
    </message>
    <message>
        <source>Storage locations</source>
        <translation>Speicherorte</translation>
    </message>
    <message>
        <source>Mount unknown</source>
        <translation>Einhängepunkt unbekannt</translation>
    </message>
    <message>
        <source>Last scanned: {when}</source>
        <translation>Zuletzt gescannt: {when}</translation>
    </message>
    <message>
        <source>First scanned {first}; last scanned {last}; {runs} runs; {seen} FITS files seen; {unreadable} unreadable in the last run.</source>
        <translation>Zuerst gescannt {first}; zuletzt gescannt {last}; {runs} Durchläufe; {seen} FITS-Dateien gesehen; {unreadable} im letzten Durchlauf unlesbar.</translation>
    </message>
    <message>
        <source>Go to catalogue path</source>
        <translation>Zu Katalogpfad gehen</translation>
    </message>
    <message>
        <source>Absolute folder or file path:</source>
        <translation>Absoluter Ordner- oder Dateipfad:</translation>
    </message>
    <message>
        <source>Absolute path required</source>
        <translation>Absoluter Pfad erforderlich</translation>
    </message>
    <message>
        <source>Choose an absolute path so its storage volume is unambiguous.</source>
        <translation>Wählen Sie einen absoluten Pfad, damit sein Datenträger eindeutig ist.</translation>
    </message>
    <message>
        <source>Path not in catalogue</source>
        <translation>Pfad nicht im Katalog</translation>
    </message>
    <message>
        <source>No recorded folder or file matches this path.</source>
        <translation>Kein verzeichneter Ordner und keine verzeichnete Datei passt zu diesem Pfad.</translation>
    </message>
    <message>
        <source>Catalogue entry not found</source>
        <translation>Katalogeintrag nicht gefunden</translation>
    </message>
    <message>
        <source>This frame is no longer present in the catalogue.</source>
        <translation>Diese Aufnahme ist nicht mehr im Katalog vorhanden.</translation>
    </message>
</context>
</TS>
