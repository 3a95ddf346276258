<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>BackupReportDialog</name>
    <message numerus="yes">
        <source>%n recovered files · {copied} newly copied · {size}</source>
        <translation>
            <numerusform>%n recovered file · {copied} newly copied · {size}</numerusform>
            <numerusform>%n recovered files · {copied} newly copied · {size}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n saved files · {copied} newly copied · {size}</source>
        <translation>
            <numerusform>%n saved file · {copied} newly copied · {size}</numerusform>
            <numerusform>%n saved files · {copied} newly copied · {size}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{scope} · {selected} of %n saved files</source>
        <translation>
            <numerusform>{scope} · {selected} of %n saved file</numerusform>
            <numerusform>{scope} · {selected} of %n saved files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Showing {shown} of %n matching files. Exports contain the full report.</source>
        <translation>
            <numerusform>Showing {shown} of %n matching file. Exports contain the full report.</numerusform>
            <numerusform>Showing {shown} of %n matching files. Exports contain the full report.</numerusform>
        </translation>
    </message>
</context>
</TS>
