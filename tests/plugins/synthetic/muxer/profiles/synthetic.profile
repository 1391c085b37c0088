<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
  <page type="1">
    <label>Synthetic</label>
    <category type="1">
      <id>General</id>
      <label>General</label>
      <help>Output of the synthetic muxer</help>
      <preset type="1"/>
      <string type="2">
        <id>G_Filename</id>
        <label>File name</label>
        <help>Name of the output file</help>
        <value>${INFILE}</value>
      </string>
      <string type="2">
        <id>G_Ext</id>
        <label>Extension</label>
        <help>Extension of the output file</help>
        <value>qvsyn</value>
      </string>
    </category>
  </page>
</profile>
