<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About CORVANE</source>
        <translation>Über CORVANE</translation>
    </message>
    <message>
        <source>The catalogue of your astrophotography captures: what you took, where it lies and what is still missing.</source>
        <translation>Der Katalog Ihrer Astrofotografie-Aufnahmen: was Sie aufgenommen haben, wo es liegt und was noch fehlt.</translation>
    </message>
    <message>
        <source>Application information</source>
        <translation>Anwendungsinformationen</translation>
    </message>
    <message>
        <source>Version {version}</source>
        <translation>Version {version}</translation>
    </message>
    <message>
        <source>Your archive stays on this computer</source>
        <translation>Ihr Archiv bleibt auf diesem Computer</translation>
    </message>
    <message>
        <source>The CORVANE catalogue, settings and generated working files are stored locally. CORVANE requires no account and sends no telemetry. Your astrophotography files remain yours and are changed only by actions you explicitly start.</source>
        <translation>Der CORVANE-Katalog, die Einstellungen und erzeugte Arbeitsdateien werden lokal gespeichert. CORVANE benötigt kein Konto und sendet keine Telemetrie. Ihre Astrofotografie-Dateien gehören Ihnen und werden nur durch Aktionen geändert, die Sie ausdrücklich starten.</translation>
    </message>
    <message>
        <source>Installation</source>
        <translation>Installation</translation>
    </message>
    <message>
        <source>Installed version</source>
        <translation>Installierte Version</translation>
    </message>
    <message>
        <source>Source revision</source>
        <translation>Quellrevision</translation>
    </message>
    <message>
        <source>Operating system</source>
        <translation>Betriebssystem</translation>
    </message>
    <message>
        <source>Qt runtime</source>
        <translation>Qt-Laufzeit</translation>
    </message>
    <message>
        <source>Program file</source>
        <translation>Programmdatei</translation>
    </message>
    <message>
        <source>Data folder</source>
        <translation>Datenordner</translation>
    </message>
    <message>
        <source>Open data folder</source>
        <translation>Datenordner öffnen</translation>
    </message>
    <message>
        <source>Copy system information</source>
        <translation>Systeminformationen kopieren</translation>
    </message>
</context>
</TS>
