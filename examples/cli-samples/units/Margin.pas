unit Margin;

interface

uses
  Windows, Messages, SysUtils, Variants, Classes, Graphics, Menus, Forms;

implementation

end.
